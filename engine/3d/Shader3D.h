// Shader3D: the programs that draw 3-D meshes, one per feature mix, compiled on first use.
//
//   SKIN     matrix palette in the vertex shader (up to ModelData::MAX_BONES joints, 4 weights)
//   LIGHT    per-pixel diffuse from the ambient sum, 2 directional, 2 point and 1 spot light
//   PALETTE  per-region recolouring: a mask texture (red, green, blue = regions 1, 2, 3) picks
//            one 3 x 3 colour matrix per region, blended by the mask's weights
//
// Attributes: a_position (0), a_texCoord (2), a_normal, a_blendIndex, a_blendWeight (locations
// asked of the program). Uniforms: u_model, u_viewProj, u_normalMatrix, u_node (static meshes),
// u_matrixPalette (skinned), u_color, u_texture, u_paletteMask, u_pal[3], the light uniforms.
#pragma once
#include <string>

#include "renderer/GLCommon.h"

namespace engine {

class GLProgram;

struct Program3D {
    GLProgram* program = nullptr;
    GLint aNormal = -1, aBlendIndex = -1, aBlendWeight = -1;
    GLint uModel = -1, uViewProj = -1, uNormalMatrix = -1, uNode = -1, uPalette = -1, uColor = -1;
    GLint uTexture = -1, uMask = -1, uPal = -1;
    GLint uAmbient = -1, uDirDir = -1, uDirColor = -1, uPointPos = -1, uPointColor = -1, uPointRange = -1;
    GLint uSpotPos = -1, uSpotDir = -1, uSpotColor = -1, uSpotRange = -1, uSpotInner = -1, uSpotOuter = -1;
};

class Shader3D {
public:
    enum : unsigned { SKIN = 1, LIGHT = 2, PALETTE = 4, COUNT = 8 };
    // Null (and one log line) when the program does not compile on this device.
    static const Program3D* get(unsigned features);
    static void contextRecreated();  // programs relink on next use
    static GLuint whiteTexture();    // 1 x 1 white, for meshes without a texture
};

}  // namespace engine
