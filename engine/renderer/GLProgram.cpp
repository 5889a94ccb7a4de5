// GLProgram: one linked GLSL ES 1.00 program with the engine's attribute slots and built-in uniforms;
// GLProgramCache: the programs by name; the interface and its contracts: GLProgram.h.
//
// [SECTION] shader sources
// [SECTION] GLProgram
// [SECTION] GLProgramCache
#include "renderer/GLProgram.h"

#include <vector>

#include "base/Log.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// [SECTION] shader sources
// ---------------------------------------------------------------------------------------------
namespace {

// a_position is a vec4 though the vertex structs carry two or three floats: GL fills a missing z
// with 0 and w with 1, and that w lets the matrix's translation take effect.
const char* kVertPTC_MVP = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
uniform mat4 u_MVPMatrix;
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
void main() {
    gl_Position = u_MVPMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
})";

const char* kVertPTC = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
uniform mat4 u_PMatrix;
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
void main() {
    gl_Position = u_PMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
})";

const char* kVertPC_MVP = R"(
attribute vec4 a_position;
attribute vec4 a_color;
uniform mat4 u_MVPMatrix;
varying lowp vec4 v_fragmentColor;
void main() {
    gl_Position = u_MVPMatrix * a_position;
    v_fragmentColor = a_color;
})";

const char* kVertPC = R"(
attribute vec4 a_position;
attribute vec4 a_color;
uniform mat4 u_PMatrix;
varying lowp vec4 v_fragmentColor;
void main() {
    gl_Position = u_PMatrix * a_position;
    v_fragmentColor = a_color;
})";

// Passes no colour on, so a tint or fade in the vertex colour has no effect, and a fragment source
// that reads v_fragmentColor cannot link with it; kFragPT does not read one.
const char* kVertPT_MVP = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
uniform mat4 u_MVPMatrix;
varying mediump vec2 v_texCoord;
void main() {
    gl_Position = u_MVPMatrix * a_position;
    v_texCoord = a_texCoord;
})";

const char* kFragPTC = R"(
precision mediump float;
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = v_fragmentColor * texture2D(u_texture, v_texCoord);
})";

const char* kFragPT = R"(
precision mediump float;
varying mediump vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = texture2D(u_texture, v_texCoord);
})";

// Tests the texel's own alpha, before the vertex colour, so fading a node does not change which
// pixels are cut. Equality counts: with u_alpha_value 0.5, a texel of exactly 0.5 is discarded.
// texColor has no precision of its own, and GLSL ES 1.00 sets no float default in fragment
// shaders, so the precision line must stay.
const char* kFragAlphaTest = R"(
precision mediump float;
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
uniform sampler2D u_texture;
uniform float u_alpha_value;
void main() {
    vec4 texColor = texture2D(u_texture, v_texCoord);
    if (texColor.a <= u_alpha_value) discard;
    gl_FragColor = texColor * v_fragmentColor;
})";

const char* kFragPC = R"(
precision mediump float;
varying lowp vec4 v_fragmentColor;
void main() {
    gl_FragColor = v_fragmentColor;
})";

// Greyscale: the luminance (Rec. 709 weights) of texel times vertex colour; that product's alpha is kept.
const char* kFragGrey = R"(
precision mediump float;
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    vec4 c = v_fragmentColor * texture2D(u_texture, v_texCoord);
    float g = dot(c.rgb, vec3(0.2126, 0.7152, 0.0722));
    gl_FragColor = vec4(g, g, g, c.a);
})";

// Light: rgb * (1 + u_BLOOM), clamped, then the vertex colour.
const char* kFragBloom = R"(
precision mediump float;
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
uniform sampler2D u_texture;
uniform float u_BLOOM;
void main() {
    vec4 c = texture2D(u_texture, v_texCoord);
    c.rgb = clamp(c.rgb * (1.0 + u_BLOOM), 0.0, 1.0);
    gl_FragColor = c * v_fragmentColor;
})";

// Blur: a tent-weighted mean over offsets -r..r (exclusive) in steps of r / sampleNum texels.
// Loops have constant bounds as GLSL ES 1.00 wants; they break once the offset reaches r.
const char* kFragBlur = R"(
precision highp float;
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
uniform sampler2D u_texture;
uniform vec2 resolution;
uniform float blurRadius;
uniform float sampleNum;
void main() {
    vec4 texel = texture2D(u_texture, v_texCoord);
    if (texel.a == 0.0) { gl_FragColor = v_fragmentColor * texel; return; }
    vec3 rgb = texel.rgb;
    if (blurRadius > 0.0 && sampleNum > 1.0) {
        float r = blurRadius;
        float stepLen = r / sampleNum;
        vec3 sum = vec3(0.0);
        float total = 0.0;
        vec2 unit = 1.0 / resolution;
        for (int i = 0; i < 128; ++i) {
            float x = -r + float(i) * stepLen;
            if (x >= r) break;
            for (int j = 0; j < 128; ++j) {
                float y = -r + float(j) * stepLen;
                if (y >= r) break;
                float w = (r - abs(x)) * (r - abs(y));
                sum += texture2D(u_texture, v_texCoord + vec2(x, y) * unit).rgb * w;
                total += w;
            }
        }
        if (total > 0.0) rgb = sum / total;
    }
    gl_FragColor = v_fragmentColor * vec4(rgb, texel.a);
})";

// Label glyphs live in the alpha channel; the vertex colour tints them (premultiplied output).
const char* kFragLabel = R"(
precision mediump float;
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
uniform sampler2D u_texture;
uniform vec4 u_textColor;
void main() {
    float a = texture2D(u_texture, v_texCoord).a * u_textColor.a * v_fragmentColor.a;
    gl_FragColor = vec4(u_textColor.rgb * v_fragmentColor.rgb * a, a);
})";

// Outline labels: red carries the glyph, green the outline ring.
const char* kFragLabelOutline = R"(
precision mediump float;
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
uniform sampler2D u_texture;
uniform vec4 u_textColor;
uniform vec4 u_effectColor;
void main() {
    vec4 s = texture2D(u_texture, v_texCoord);
    float fa = s.r * u_textColor.a;
    float oa = s.g * u_effectColor.a * (1.0 - fa);
    float a = (fa + oa) * v_fragmentColor.a;
    vec3 rgb = (u_textColor.rgb * fa + u_effectColor.rgb * oa) * v_fragmentColor.rgb * v_fragmentColor.a;
    gl_FragColor = vec4(rgb, a);
})";

struct DefaultProgram {
    const char* name;
    const char* vs;
    const char* fs;
};

// The vertex source decides which matrix a program reads, whatever its name suggests: Bloom and
// Blur carry no _noMVP suffix yet use u_PMatrix alone. Uniforms start at 0 after a link, so until
// theirs are set, Bloom and Blur output the plain texel times vertex colour, while the two label
// programs draw fully transparent.
const DefaultProgram kDefaults[] = {
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR, kVertPTC_MVP, kFragPTC},
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP, kVertPTC, kFragPTC},
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST, kVertPTC_MVP, kFragAlphaTest},
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MVP, kVertPTC, kFragAlphaTest},
    {GLProgram::SHADER_NAME_POSITION_COLOR, kVertPC_MVP, kFragPC},
    {GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP, kVertPC, kFragPC},
    {GLProgram::SHADER_NAME_POSITION_TEXTURE, kVertPT_MVP, kFragPT},
    {GLProgram::SHADER_NAME_POSITION_GRAYSCALE, kVertPTC, kFragGrey},
    {GLProgram::SHADER_NAME_LABEL_NORMAL, kVertPTC_MVP, kFragLabel},
    {GLProgram::SHADER_NAME_LABEL_OUTLINE, kVertPTC_MVP, kFragLabelOutline},
    {GLProgram::SHADER_NAME_GREY_MVP, kVertPTC_MVP, kFragGrey},
    {GLProgram::SHADER_NAME_BLOOM, kVertPTC, kFragBloom},
    {GLProgram::SHADER_NAME_BLOOM_MVP, kVertPTC_MVP, kFragBloom},
    {GLProgram::SHADER_NAME_BLUR, kVertPTC, kFragBlur},
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] GLProgram
// ---------------------------------------------------------------------------------------------
GLProgram* GLProgram::createWithByteArrays(const char* vs, const char* fs) {
    auto* p = new GLProgram();
    if (!p->initWithByteArrays(vs, fs) || !p->link()) {
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

// Goes through the state cache because GL may give the freed name to the next program: if the
// cache still held it as current, useProgram() would skip the bind. After reset() the name is 0
// and nothing is deleted.
GLProgram::~GLProgram() {
    if (m_program) gl::deleteProgram(m_program);
}

GLuint GLProgram::compile(GLenum type, const std::string& src) {
    GLuint s = glCreateShader(type);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        // The reported length counts the terminating NUL and is 0 when there is no log; one zeroed
        // byte then still makes buf.data() a valid string.
        std::vector<char> buf(len > 0 ? len : 1, 0);
        glGetShaderInfoLog(s, (GLsizei)buf.size(), nullptr, buf.data());
        m_log = buf.data();
        log("GLProgram: %s shader failed to compile: %s", type == GL_VERTEX_SHADER ? "vertex" : "fragment", buf.data());
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Copies the sources, since link() reads them again on each rebuild(), and makes no GL call. A
// null pointer is replaced first because std::string must not be built from one.
bool GLProgram::initWithByteArrays(const char* vs, const char* fs) {
    m_vsrc = vs ? vs : "";
    m_fsrc = fs ? fs : "";
    return !m_vsrc.empty() && !m_fsrc.empty();
}

// Builds from the stored sources and sets m_program only after a successful link, so a failure
// leaves it 0 with the old program already gone. Needs a current GL context, and on success leaves
// the new program in use.
bool GLProgram::link() {
    if (m_program) gl::deleteProgram(m_program);
    m_program = 0;
    // Locations hold for one link only; the new program may number its uniforms differently.
    m_uniforms.clear();
    GLuint v = compile(GL_VERTEX_SHADER, m_vsrc);
    GLuint f = v ? compile(GL_FRAGMENT_SHADER, m_fsrc) : 0;
    if (!v || !f) {
        if (v) glDeleteShader(v);
        return false;
    }
    GLuint prog = glCreateProgram();
    glAttachShader(prog, v);
    glAttachShader(prog, f);
    // Bindings take effect at the next link, so these must precede glLinkProgram(). Binding a name
    // that a shader lacks, such as a_color with kVertPT_MVP, is no error.
    glBindAttribLocation(prog, VERTEX_ATTRIB_POSITION, "a_position");
    glBindAttribLocation(prog, VERTEX_ATTRIB_COLOR, "a_color");
    glBindAttribLocation(prog, VERTEX_ATTRIB_TEX_COORD, "a_texCoord");
    glLinkProgram(prog);
    // While attached, the shaders are only marked for deletion; GL frees them along with the
    // program.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[1024] = {0};
        glGetProgramInfoLog(prog, sizeof buf, nullptr, buf);
        m_log = buf;
        log("GLProgram: link failed: %s", buf);
        glDeleteProgram(prog);
        return false;
    }
    m_program = prog;
    m_uP = glGetUniformLocation(prog, "u_PMatrix");
    m_uMV = glGetUniformLocation(prog, "u_MVMatrix");
    m_uMVP = glGetUniformLocation(prog, "u_MVPMatrix");
    m_uTex = glGetUniformLocation(prog, "u_texture");
    // glUniform1i() acts on the program in use, so this one has to be bound first. The program
    // then remembers unit 0 for its sampler, and draws need not set it again.
    gl::useProgram(prog);
    if (m_uTex >= 0) glUniform1i(m_uTex, 0);
    return true;
}

// Drops the name without deleting it: in a new context the same number could belong to another
// object, which link() would then delete. After a context loss this must therefore come before
// rebuild().
void GLProgram::reset() {
    m_program = 0;  // the context that owned it is gone
    m_uniforms.clear();
}

bool GLProgram::rebuild() { return link(); }

void GLProgram::use() { gl::useProgram(m_program); }

GLint GLProgram::getUniformLocation(const std::string& name) {
    // A miss is stored as -1 too, so a name the program lacks is asked of GL once; reset() and
    // link() empty the map.
    auto it = m_uniforms.find(name);
    if (it != m_uniforms.end()) return it->second;
    GLint loc = m_program ? glGetUniformLocation(m_program, name.c_str()) : -1;
    m_uniforms[name] = loc;
    return loc;
}

GLint GLProgram::getAttribLocation(const std::string& name) const {
    return m_program ? glGetAttribLocation(m_program, name.c_str()) : -1;
}

void GLProgram::setUniformsForBuiltins() { setUniformsForBuiltins(Mat4::IDENTITY); }

// The glUniform calls write to the program in use, so call use() first. Built-ins the shader lacks
// sit at -1 and are skipped, and the matrix product is computed just when u_MVPMatrix exists. p *
// mv applies the model-view to a vertex first, then the projection.
void GLProgram::setUniformsForBuiltins(const Mat4& mv) {
    const Mat4& p = Renderer::getProjection();
    if (m_uP >= 0) glUniformMatrix4fv(m_uP, 1, GL_FALSE, p.m);
    if (m_uMV >= 0) glUniformMatrix4fv(m_uMV, 1, GL_FALSE, mv.m);
    if (m_uMVP >= 0) {
        Mat4 mvp = p * mv;
        glUniformMatrix4fv(m_uMVP, 1, GL_FALSE, mvp.m);
    }
}

// Like the setters below, writes to whichever program is in use, not necessarily this one, and
// ignores a location of -1, so the caller need not check for an absent uniform.
void GLProgram::setUniformLocationWith1i(GLint loc, GLint v) {
    if (loc >= 0) glUniform1i(loc, v);
}
void GLProgram::setUniformLocationWith1f(GLint loc, GLfloat v) {
    if (loc >= 0) glUniform1f(loc, v);
}
void GLProgram::setUniformLocationWith2f(GLint loc, GLfloat a, GLfloat b) {
    if (loc >= 0) glUniform2f(loc, a, b);
}
void GLProgram::setUniformLocationWith4f(GLint loc, GLfloat a, GLfloat b, GLfloat c, GLfloat d) {
    if (loc >= 0) glUniform4f(loc, a, b, c, d);
}
void GLProgram::setUniformLocationWithMatrix4fv(GLint loc, const GLfloat* m, unsigned int count) {
    if (loc >= 0) glUniformMatrix4fv(loc, count, GL_FALSE, m);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] GLProgramCache
// ---------------------------------------------------------------------------------------------
static GLProgramCache* s_programCache = nullptr;

// The first call compiles and links the default programs, so it needs a current GL context.
GLProgramCache* GLProgramCache::getInstance() {
    if (!s_programCache) {
        s_programCache = new GLProgramCache();
        s_programCache->loadDefaultGLPrograms();
    }
    return s_programCache;
}

void GLProgramCache::destroyInstance() {
    if (s_programCache) {
        GLProgramCache* c = s_programCache;
        s_programCache = nullptr;
        delete c;
    }
}

GLProgramCache::~GLProgramCache() {
    for (auto& kv : m_programs) kv.second->release();
}

// The pointer is borrowed: the cache keeps its own reference, and replacing the name through
// addGLProgram() may free the program.
GLProgram* GLProgramCache::getGLProgram(const std::string& name) const {
    auto it = m_programs.find(name);
    return it == m_programs.end() ? nullptr : it->second;
}

void GLProgramCache::addGLProgram(GLProgram* program, const std::string& name) {
    if (!program) return;
    // Retaining comes before the release below; otherwise, adding the program already stored under
    // this name could free it.
    program->retain();
    auto it = m_programs.find(name);
    if (it != m_programs.end()) {
        it->second->release();
        it->second = program;
    } else {
        m_programs[name] = program;
    }
}

// Fills gaps only: a name already present, for instance one set by addGLProgram(), is kept, and a
// default that failed earlier is tried again. A program that fails is left out, so getGLProgram()
// gives null for its name.
void GLProgramCache::loadDefaultGLPrograms() {
    for (const auto& d : kDefaults) {
        if (m_programs.count(d.name)) continue;
        auto* p = new GLProgram();
        if (p->initWithByteArrays(d.vs, d.fs) && p->link()) {
            // No retain() as in addGLProgram(): the entry takes over the reference from new, which
            // ~GLProgramCache() releases.
            m_programs[d.name] = p;
        } else {
            log("GLProgramCache: default program %s failed", d.name);
            delete p;
        }
    }
}

// Covers programs added by name as well as the defaults. The GLProgram objects stay the same, so
// pointers to them remain good, but a relink returns uniforms to 0: custom ones must be looked up
// and set again.
void GLProgramCache::reloadDefaultGLPrograms() {
    for (auto& kv : m_programs) {
        kv.second->reset();
        kv.second->rebuild();
    }
}

}  // namespace engine
