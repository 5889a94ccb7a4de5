// GLStateCache: skips redundant GL calls for the program, bound textures, blend function and the enabled vertex
// attributes; the interface and its contracts: GLStateCache.h.
#include "renderer/GLStateCache.h"

namespace engine {

const BlendFunc BlendFunc::DISABLE = {GL_ONE, GL_ZERO};
const BlendFunc BlendFunc::ALPHA_PREMULTIPLIED = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
const BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
const BlendFunc BlendFunc::ADDITIVE = {GL_SRC_ALPHA, GL_ONE};

namespace gl {
namespace {
constexpr int kUnits = 8;
GLuint s_program = 0;
GLuint s_textures[kUnits] = {};
GLuint s_activeUnit = 0;
GLenum s_blendSrc = 0, s_blendDst = 0;
bool s_blendKnown = false;
uint32_t s_attribs = 0;
}  // namespace

void invalidateStateCache() {
    s_program = 0;
    for (auto& t : s_textures) t = 0;
    s_activeUnit = 0;
    glActiveTexture(GL_TEXTURE0);
    s_blendKnown = false;
    s_attribs = 0;
    for (GLuint i = 0; i < 3; ++i) glDisableVertexAttribArray(i);
}

void useProgram(GLuint program) {
    if (program == s_program) return;
    s_program = program;
    glUseProgram(program);
}

void deleteProgram(GLuint program) {
    // GL can hand the number out again; a stale match would make useProgram skip the new program.
    if (program == s_program) s_program = 0;
    glDeleteProgram(program);
}

void bindTexture2DN(GLuint unit, GLuint textureId) {
    if (unit >= kUnits) return;
    // The unit is made active even when it holds the texture already: callers go on with glTex*
    // calls on the texture they bound.
    if (s_activeUnit != unit) {
        s_activeUnit = unit;
        glActiveTexture(GL_TEXTURE0 + unit);
    }
    if (s_textures[unit] == textureId) return;
    s_textures[unit] = textureId;
    glBindTexture(GL_TEXTURE_2D, textureId);
}

void bindTexture2D(GLuint textureId) { bindTexture2DN(0, textureId); }

void deleteTexture(GLuint textureId) {
    // Deleting a bound texture resets its binding to 0 in GL, and the copy follows.
    for (auto& t : s_textures)
        if (t == textureId) t = 0;
    glDeleteTextures(1, &textureId);
}

void blendFunc(GLenum src, GLenum dst) {
    if (s_blendKnown && src == s_blendSrc && dst == s_blendDst) return;
    s_blendKnown = true;
    s_blendSrc = src;
    s_blendDst = dst;
    if (src == GL_ONE && dst == GL_ZERO) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        glBlendFunc(src, dst);
    }
}

void blendResetToCache() {
    if (!s_blendKnown) return;
    // Defeats the early return in blendFunc, so the remembered pair is sent again.
    s_blendKnown = false;
    blendFunc(s_blendSrc, s_blendDst);
}

void enableVertexAttribs(uint32_t flags) {
    for (GLuint i = 0; i < 3; ++i) {
        uint32_t bit = 1u << i;
        bool want = flags & bit, have = s_attribs & bit;
        // Only differing slots are touched: going from 7 to 3 disables slot 2 alone.
        if (want == have) continue;
        if (want) glEnableVertexAttribArray(i);
        else glDisableVertexAttribArray(i);
    }
    s_attribs = flags;
}

}  // namespace gl
}  // namespace engine
