// GLProgram: one linked GLSL ES 1.00 program with the engine's attribute slots and built-in
// uniforms; GLProgramCache: the programs by name.
//
//   GLProgram* p = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
//   p->use(); p->setUniformsForBuiltins(modelView);
//   p->setUniformLocationWith1f(p->getUniformLocation("u_BLOOM"), 0.5f);
//
// Attributes: a_position (slot 0), a_color (1), a_texCoord (2). Built-in uniforms, set by
// setUniformsForBuiltins: u_PMatrix (the renderer's current projection), u_MVMatrix, u_MVPMatrix,
// u_texture (unit 0). Programs "_noMVP" take vertices already in world space (u_PMatrix only).
#pragma once
#include <map>
#include <string>

#include "base/Ref.h"
#include "renderer/GLCommon.h"

namespace engine {

class GLProgram : public Ref {
public:
    static constexpr const char* SHADER_NAME_POSITION_TEXTURE_COLOR = "ShaderPositionTextureColor";
    static constexpr const char* SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP = "ShaderPositionTextureColor_noMVP";
    static constexpr const char* SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST = "ShaderPositionTextureColorAlphaTest";
    static constexpr const char* SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MVP =
        "ShaderPositionTextureColorAlphaTest_NoMV";
    static constexpr const char* SHADER_NAME_POSITION_COLOR = "ShaderPositionColor";
    static constexpr const char* SHADER_NAME_POSITION_COLOR_NO_MVP = "ShaderPositionColor_noMVP";
    static constexpr const char* SHADER_NAME_POSITION_TEXTURE = "ShaderPositionTexture";
    static constexpr const char* SHADER_NAME_POSITION_GRAYSCALE = "ShaderUIGrayScale";  // no MVP
    static constexpr const char* SHADER_NAME_LABEL_NORMAL = "ShaderLabelNormal";
    static constexpr const char* SHADER_NAME_LABEL_OUTLINE = "ShaderLabelOutline";
    static constexpr const char* SHADER_NAME_GREY_MVP = "Grey_MVP";
    static constexpr const char* SHADER_NAME_BLOOM = "Bloom";
    static constexpr const char* SHADER_NAME_BLOOM_MVP = "Bloom_MVP";
    static constexpr const char* SHADER_NAME_BLUR = "Blur";

    static GLProgram* createWithByteArrays(const char* vertexSource, const char* fragmentSource);
    ~GLProgram() override;

    bool initWithByteArrays(const char* vertexSource, const char* fragmentSource);
    bool link();
    void use();
    void reset();  // forget the GL name (context lost); rebuild() relinks
    bool rebuild();
    GLuint getProgram() const { return m_program; }
    GLint getUniformLocation(const std::string& name);  // -1 when the program has no such uniform
    GLint getAttribLocation(const std::string& name) const;

    void setUniformsForBuiltins(const Mat4& modelView);
    void setUniformsForBuiltins();  // identity model-view
    void setUniformLocationWith1i(GLint loc, GLint v);
    void setUniformLocationWith1f(GLint loc, GLfloat v);
    void setUniformLocationWith2f(GLint loc, GLfloat a, GLfloat b);
    void setUniformLocationWith4f(GLint loc, GLfloat a, GLfloat b, GLfloat c, GLfloat d);
    void setUniformLocationWithMatrix4fv(GLint loc, const GLfloat* m, unsigned int count = 1);
    const std::string& getLog() const { return m_log; }

private:
    GLuint compile(GLenum type, const std::string& src);
    std::string m_vsrc, m_fsrc, m_log;
    GLuint m_program = 0;
    GLint m_uP = -1, m_uMV = -1, m_uMVP = -1, m_uTex = -1;
    std::map<std::string, GLint> m_uniforms;
};

class GLProgramCache : public Ref {
public:
    static GLProgramCache* getInstance();
    static void destroyInstance();

    GLProgram* getGLProgram(const std::string& name) const;  // null when unknown
    void addGLProgram(GLProgram* program, const std::string& name);
    void loadDefaultGLPrograms();
    void reloadDefaultGLPrograms();  // after a context loss: every cached program relinks
    size_t size() const { return m_programs.size(); }

private:
    ~GLProgramCache() override;
    std::map<std::string, GLProgram*> m_programs;
};

}  // namespace engine
