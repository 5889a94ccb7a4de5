// GLStateCache: skips redundant GL calls for the program, bound textures, blend function and the
// enabled vertex attributes. invalidateStateCache() forgets everything (after a context loss or
// when foreign code has touched GL state).
#pragma once
#include "renderer/GLCommon.h"

namespace engine {
namespace gl {

void invalidateStateCache();
void useProgram(GLuint program);
void deleteProgram(GLuint program);
void bindTexture2D(GLuint textureId);  // unit 0
void bindTexture2DN(GLuint unit, GLuint textureId);
void deleteTexture(GLuint textureId);
void blendFunc(GLenum src, GLenum dst);  // GL_ONE/GL_ZERO disables blending
void blendResetToCache();
// Bits: 1 position, 2 colour, 4 texture coordinate.
enum : uint32_t {
    VERTEX_ATTRIB_FLAG_POSITION = 1,
    VERTEX_ATTRIB_FLAG_COLOR = 2,
    VERTEX_ATTRIB_FLAG_TEX_COORD = 4,
    VERTEX_ATTRIB_FLAG_POS_COLOR_TEX = 7
};
void enableVertexAttribs(uint32_t flags);

}  // namespace gl
}  // namespace engine
