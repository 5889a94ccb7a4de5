// Shader3D: the programs that draw 3-D meshes, one per feature mix, compiled on first use; the interface and its
// contracts: Shader3D.h.
#include "3d/Shader3D.h"

#include <string>

#include "3d/Model3D.h"
#include "base/Log.h"
#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"

namespace engine {

namespace {

// Vertex stage shared by the feature mixes; the defines that get() puts in front pick the
// branches. With SKIN, three palette vec4s per joint are the rows of a 3 x 4 matrix, so joint 5
// starts at entry 15. The four weights should add up to 1: local.w is set to 1 rather than summed,
// so a smaller sum would pull the vertex towards the model origin. Without SKIN, u_node alone
// places the mesh in model space. Either way u_model then goes to world space, and u_uv scales the
// texture coordinate by xy before adding zw.
const char* kVertex = R"(
attribute vec3 a_position;
attribute vec3 a_normal;
attribute vec2 a_texCoord;
uniform mat4 u_model;
uniform mat4 u_viewProj;
uniform mat3 u_normalMatrix;
uniform vec4 u_uv;
#ifdef SKIN
attribute vec4 a_blendIndex;
attribute vec4 a_blendWeight;
uniform vec4 u_matrixPalette[MAX_BONES * 3];
#else
uniform mat4 u_node;
#endif
varying vec2 v_texCoord;
varying vec3 v_normal;
varying vec3 v_worldPos;
void main() {
    vec4 p = vec4(a_position, 1.0);
#ifdef SKIN
    // Each joint's 3 x 4 matrix is three rows; blend the rows, then apply once.
    int i0 = int(a_blendIndex.x) * 3, i1 = int(a_blendIndex.y) * 3;
    int i2 = int(a_blendIndex.z) * 3, i3 = int(a_blendIndex.w) * 3;
    vec4 w = a_blendWeight;
    vec4 r0 = u_matrixPalette[i0] * w.x + u_matrixPalette[i1] * w.y + u_matrixPalette[i2] * w.z + u_matrixPalette[i3] * w.w;
    vec4 r1 = u_matrixPalette[i0 + 1] * w.x + u_matrixPalette[i1 + 1] * w.y + u_matrixPalette[i2 + 1] * w.z + u_matrixPalette[i3 + 1] * w.w;
    vec4 r2 = u_matrixPalette[i0 + 2] * w.x + u_matrixPalette[i1 + 2] * w.y + u_matrixPalette[i2 + 2] * w.z + u_matrixPalette[i3 + 2] * w.w;
    vec4 local = vec4(dot(r0, p), dot(r1, p), dot(r2, p), 1.0);
    vec3 n = vec3(dot(r0.xyz, a_normal), dot(r1.xyz, a_normal), dot(r2.xyz, a_normal));
#else
    vec4 local = u_node * p;
    vec3 n = mat3(u_node[0].xyz, u_node[1].xyz, u_node[2].xyz) * a_normal;
#endif
    vec4 world = u_model * local;
    v_worldPos = world.xyz;
    v_normal = u_normalMatrix * n;
    v_texCoord = a_texCoord * u_uv.xy + u_uv.zw;
    gl_Position = u_viewProj * world;
})";

// Fragment stage. PALETTE mixes by mask weight: red 0.5 alone gives half the texel plus half of
// u_pal[0] times it. LIGHT sums diffuse terms and scales the colour but not alpha. Point lights
// fade linearly, so a range of 200 at distance 50 leaves 0.75. The spot cone runs between cosines:
// outer 0.8, inner 0.9 and an angle cosine of 0.85 give 0.5. Directions point the way the light
// travels, hence the minus signs, and must have unit length. The 0.0001 floors keep a zero range
// or distance from dividing by zero.
const char* kFragment = R"(
precision mediump float;
uniform sampler2D u_texture;
uniform vec4 u_color;
varying vec2 v_texCoord;
varying vec3 v_normal;
varying vec3 v_worldPos;
#ifdef PALETTE
uniform sampler2D u_paletteMask;
uniform mat3 u_pal[3];
#endif
#ifdef LIGHT
uniform vec3 u_ambient;
uniform vec3 u_dirDir[2];
uniform vec3 u_dirColor[2];
uniform vec3 u_pointPos[2];
uniform vec3 u_pointColor[2];
uniform float u_pointRange[2];
uniform vec3 u_spotPos;
uniform vec3 u_spotDir;
uniform vec3 u_spotColor;
uniform float u_spotRange;
uniform float u_spotInner;
uniform float u_spotOuter;
#endif
void main() {
    vec4 tex = texture2D(u_texture, v_texCoord);
    vec3 c = tex.rgb;
#ifdef PALETTE
    vec3 m = texture2D(u_paletteMask, v_texCoord).rgb;
    float rest = clamp(1.0 - m.r - m.g - m.b, 0.0, 1.0);
    c = c * rest + (u_pal[0] * c) * m.r + (u_pal[1] * c) * m.g + (u_pal[2] * c) * m.b;
#endif
#ifdef LIGHT
    vec3 n = normalize(v_normal);
    vec3 light = u_ambient;
    for (int i = 0; i < 2; ++i) light += u_dirColor[i] * max(dot(n, -u_dirDir[i]), 0.0);
    for (int i = 0; i < 2; ++i) {
        vec3 d = u_pointPos[i] - v_worldPos;
        float dist = length(d);
        float att = clamp(1.0 - dist / max(u_pointRange[i], 0.0001), 0.0, 1.0);
        light += u_pointColor[i] * max(dot(n, d / max(dist, 0.0001)), 0.0) * att;
    }
    vec3 sd = u_spotPos - v_worldPos;
    float sdist = length(sd);
    vec3 sl = sd / max(sdist, 0.0001);
    float cone = clamp((dot(-sl, u_spotDir) - u_spotOuter) / max(u_spotInner - u_spotOuter, 0.0001), 0.0, 1.0);
    float satt = clamp(1.0 - sdist / max(u_spotRange, 0.0001), 0.0, 1.0);
    light += u_spotColor * max(dot(n, sl), 0.0) * cone * satt;
    c *= light;
#endif
    gl_FragColor = vec4(c, tex.a) * u_color;
})";

Program3D s_programs[Shader3D::COUNT];
// The GL program name each entry of s_programs was last located for. Zero is not a valid program
// name, so it marks locations that have to be asked for again.
GLuint s_linked[Shader3D::COUNT];
bool s_failed[Shader3D::COUNT];
GLuint s_white = 0;

// Reads the locations from the linked program. Names that a feature mix leaves out come back as
// -1; glUniform calls ignore that value, while attribute users have to test for it.
void locate(Program3D& p) {
    GLProgram* g = p.program;
    GLuint n = g->getProgram();
    p.aNormal = glGetAttribLocation(n, "a_normal");
    p.aBlendIndex = glGetAttribLocation(n, "a_blendIndex");
    p.aBlendWeight = glGetAttribLocation(n, "a_blendWeight");
    p.uModel = g->getUniformLocation("u_model");
    p.uViewProj = g->getUniformLocation("u_viewProj");
    p.uNormalMatrix = g->getUniformLocation("u_normalMatrix");
    p.uNode = g->getUniformLocation("u_node");
    p.uPalette = g->getUniformLocation("u_matrixPalette");
    p.uColor = g->getUniformLocation("u_color");
    p.uTexture = g->getUniformLocation("u_texture");
    p.uMask = g->getUniformLocation("u_paletteMask");
    p.uPal = g->getUniformLocation("u_pal");
    p.uAmbient = g->getUniformLocation("u_ambient");
    p.uDirDir = g->getUniformLocation("u_dirDir");
    p.uDirColor = g->getUniformLocation("u_dirColor");
    p.uPointPos = g->getUniformLocation("u_pointPos");
    p.uPointColor = g->getUniformLocation("u_pointColor");
    p.uPointRange = g->getUniformLocation("u_pointRange");
    p.uSpotPos = g->getUniformLocation("u_spotPos");
    p.uSpotDir = g->getUniformLocation("u_spotDir");
    p.uSpotColor = g->getUniformLocation("u_spotColor");
    p.uSpotRange = g->getUniformLocation("u_spotRange");
    p.uSpotInner = g->getUniformLocation("u_spotInner");
    p.uSpotOuter = g->getUniformLocation("u_spotOuter");
    // glUniform1i writes to the program in use, so it is bound first. Sampler units are program
    // state and need setting once per link: the colour texture on unit 0, the palette mask on unit
    // 1, as drawItem binds them.
    gl::useProgram(n);
    if (p.uTexture >= 0) glUniform1i(p.uTexture, 0);
    if (p.uMask >= 0) glUniform1i(p.uMask, 1);
}

}  // namespace

// Masks off unknown bits, which works because COUNT is a power of two: 9 & 7 is 1, plain SKIN. The
// result points into s_programs, so it stays valid for the whole run and callers do not free it.
const Program3D* Shader3D::get(unsigned features) {
    features &= COUNT - 1;
    if (s_failed[features]) return nullptr;
    Program3D& p = s_programs[features];
    if (!p.program) {
        std::string defs = "#define MAX_BONES " + std::to_string(ModelData::MAX_BONES) + "\n";
        if (features & SKIN) defs += "#define SKIN 1\n";
        if (features & LIGHT) defs += "#define LIGHT 1\n";
        if (features & PALETTE) defs += "#define PALETTE 1\n";
        // Both stages get the same defines, so they agree on the feature mix, and the palette
        // array is sized from the same MAX_BONES as the model data.
        std::string vs = defs + kVertex, fs = defs + kFragment;
        GLProgram* g = GLProgram::createWithByteArrays(vs.c_str(), fs.c_str());
        if (!g) {
            // Remembered so that a mix that does not build is not compiled and logged again for
            // every mesh on every frame.
            s_failed[features] = true;
            log("Sprite3D: the 3-D program %u does not build on this device", features);
            return nullptr;
        }
        // The program cache keeps it and relinks it after a context loss.
        GLProgramCache::getInstance()->addGLProgram(g, "Sprite3D_" + std::to_string(features));
        p.program = g;
    }
    // True on first use and after a relink. Locations may differ between links, so they are
    // fetched again before the program is handed out.
    if (s_linked[features] != p.program->getProgram()) {
        locate(p);
        s_linked[features] = p.program->getProgram();
    }
    return &p;
}

// Forgets GL names without deleting them, since they died with the old context. Clearing s_linked
// matters even when a relinked program gets the same number as before: the comparison in get()
// would otherwise keep the sampler units unset.
void Shader3D::contextRecreated() {
    for (auto& l : s_linked) l = 0;
    s_white = 0;
}

// Made on first call and again after contextRecreated. White leaves u_color unchanged when
// multiplied, so an untextured mesh shows its plain colour. GL_NEAREST is needed for minifying
// because the default filter expects mipmaps, which this texture lacks.
GLuint Shader3D::whiteTexture() {
    if (s_white) return s_white;
    const unsigned char px[4] = {255, 255, 255, 255};
    glGenTextures(1, &s_white);
    gl::bindTexture2D(s_white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return s_white;
}

}  // namespace engine
