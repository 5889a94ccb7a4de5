// ShaderSprite, ScaleSpriteUnit, ScaleSpriteBatchNode: see ShaderSprite.h.
//
// [SECTION] ShaderSprite
// [SECTION] ScaleSpriteUnit
// [SECTION] ScaleSpriteBatchNode
#include "nodes/ShaderSprite.h"

#include "2d/SpriteFrame.h"
#include "2d/SpriteFrameCache.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListener.h"
#include "base/Log.h"
#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"

using namespace engine;

namespace {

// Gives sprites and a sprite batch one shader effect at a time. The setters store a mode and its
// value, and resetProgram turns the mode into a program from the shared cache; the recovery
// listener calls the same method after a context rebuild. draw leaves the normal mode to the base
// class and otherwise queues a command of its own, with the effect's values copied at that moment.
// Sprite and batch share the grey and light rules through templates, while the slice class changes
// only how texture coordinates are computed.
GLProgram* program(const char* name) { return GLProgramCache::getInstance()->getGLProgram(name); }

// Listens for the rebuilt graphics context with scene-graph priority bound to the node.
template <class N>
EventListenerCustom* listenForRecovery(N* node) {
    // The lambda holds a bare node pointer, which is valid only because the listener is bound to
    // that node and goes away with it.
    EventListenerCustom* l =
        EventListenerCustom::create(engine::kEventTexturesRecovered, [node](EventCustom*) { node->resetProgram(); });
    node->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, node);
    return l;
}

// The effect selection shared by the sprite and the batch node (modes: see ShaderSprite::Mode).
template <class N>
void applyGrey(N* n, int& mode, bool on) {
    if (on) {
        // Switching on what is already on does not select the program again.
        if (mode != ShaderSprite::kGrey) {
            mode = ShaderSprite::kGrey;
            n->resetProgram();
        }
    } else if (mode == ShaderSprite::kGrey) {
        // Reached only when grey is the current effect, so setGrey(false) leaves a light or blur
        // in place.
        n->clearShader();
    }
}
template <class N>
void applyLight(N* n, int& mode, float& value, int level) {
    if (level == 8) {  // the plain image: only a light is switched off
        // With grey or blur active, level 8 changes nothing, and the stored light value stays as
        // it was.
        if (mode == ShaderSprite::kLight) n->clearShader();
        return;
    }
    // Stored before the mode test, so going from level 12 to 14 while lit changes only the number,
    // 0.5 to 0.75. The next draw picks it up without a new program.
    value = ShaderLightValue(level);
    if (mode != ShaderSprite::kLight) {
        mode = ShaderSprite::kLight;
        n->resetProgram();
    }
}

}  // namespace

// Level 12 gives 4 * 0.125 = 0.5. The limits join the formula without a step, as level 0 gives -1
// and level 16 gives 1.
float ShaderLightValue(int level) {
    if (level < 0) return -1.0f;
    if (level > 16) return 1.0f;
    return (level - 8) * 0.125f;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] ShaderSprite

ShaderSprite* ShaderSprite::create() {
    return engine::makeAutoreleased<ShaderSprite>([](ShaderSprite* s) { return s->init(); });
}
ShaderSprite* ShaderSprite::create(const std::string& f) {
    return engine::makeAutoreleased<ShaderSprite>([&](ShaderSprite* s) { return s->initWithFile(f); });
}
ShaderSprite* ShaderSprite::create(const std::string& f, const Rect& r) {
    return engine::makeAutoreleased<ShaderSprite>([&](ShaderSprite* s) { return s->initWithFile(f, r); });
}
ShaderSprite* ShaderSprite::createWithTexture(Texture2D* t) {
    return engine::makeAutoreleased<ShaderSprite>([&](ShaderSprite* s) { return s->initWithTexture(t); });
}
ShaderSprite* ShaderSprite::createWithTexture(Texture2D* t, const Rect& r, bool rotated) {
    return engine::makeAutoreleased<ShaderSprite>([&](ShaderSprite* s) { return s->initWithTexture(t, r, rotated); });
}
ShaderSprite* ShaderSprite::createWithSpriteFrame(SpriteFrame* f) {
    // Refused here, before a sprite is built; ScaleSpriteUnit does the same.
    if (!f) return nullptr;
    return engine::makeAutoreleased<ShaderSprite>([&](ShaderSprite* s) { return s->initWithSpriteFrame(f); });
}
ShaderSprite* ShaderSprite::createWithSpriteFrameName(const std::string& n) {
    return engine::makeAutoreleased<ShaderSprite>([&](ShaderSprite* s) { return s->initWithSpriteFrameName(n); });
}

// The listener is registered on construction, before any init, so every factory below and above
// yields a sprite that recovers its program.
ShaderSprite::ShaderSprite() { m_recoverListener = listenForRecovery(this); }

ShaderSprite::~ShaderSprite() = default;  // the node's destructor drops its listeners

void ShaderSprite::setGrey(bool on) { applyGrey(this, m_shaderMode, on); }
void ShaderSprite::setLight(int level) { applyLight(this, m_shaderMode, m_lightValue, level); }

void ShaderSprite::setBlur(bool on, float radius) {
    if (on) {
        // Taken over even when blur is already on, so the radius can be changed from frame to
        // frame without selecting the program again. Switching off ignores the radius argument.
        m_blurRadius = radius;
        if (m_shaderMode != kBlur) {
            m_shaderMode = kBlur;
            resetProgram();
        }
    } else if (m_shaderMode == kBlur) {
        clearShader();
    }
}

void ShaderSprite::clearShader() {
    // The mode must change first, because resetProgram reads it to choose the program. The light
    // value and blur radius are kept, but count only in their own modes.
    m_shaderMode = kNormal;
    resetProgram();
}

// Depends on nothing but the mode, so it can be repeated at will. A new mode needs a case here
// and, if its program takes parameters, a branch in the uniform callback of draw.
void ShaderSprite::resetProgram() {
    switch (m_shaderMode) {
        case kGrey:
            setGLProgram(program(GLProgram::SHADER_NAME_POSITION_GRAYSCALE));
            break;
        case kLight:
            setGLProgram(program(GLProgram::SHADER_NAME_BLOOM));
            break;
        case kBlur:
            setGLProgram(program(GLProgram::SHADER_NAME_BLUR));
            break;
        default:
            setGLProgram(program(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
            break;
    }
}

void ShaderSprite::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // A texture name of 0 means there is no GL texture to draw from.
    if (!m_texture || !m_texture->getName()) return;
    if (m_shaderMode == kNormal) {
        Sprite::draw(renderer, transform, flags);
        return;
    }
    // Inside a batch node the batch draws the quads with its own program, so this sprite's effect
    // is not applied there.
    if (!renderer || m_batchNode) return;
    bool is3D = m_force3DQueue || (flags & FLAGS_RENDER_AS_3D);
    // Culling is left out for 3D drawing and while the renderer is capturing; in those cases
    // m_insideBounds keeps its earlier value.
    if (!is3D && !renderer->isCapturing()) {
        m_insideBounds = isInsideBounds(transform);
        if (!m_insideBounds) return;
    }
    GLProgram* prog = m_glProgram;
    if (!prog) return;
    // Passes on a 3D request that came from m_force3DQueue alone and is not yet in the flags.
    uint32_t f = flags | (is3D ? (uint32_t)FLAGS_RENDER_AS_3D : 0u);
    // Copied because the callback runs later, when the renderer executes the command; changing the
    // sprite in between must not alter a command already queued.
    int mode = m_shaderMode;
    float light = m_lightValue, radius = m_blurRadius;
    // Pixels, not points, since the blur radius is measured in texels. This is the size of the
    // whole texture, even when the sprite shows only a part of it.
    Size px = m_texture->getContentSizeInPixels();
    QuadCommand* cmd = renderer->commandFor(&m_shaderCommand, this);
    cmd->init(m_globalZOrder, m_texture->getName(), prog, m_blendFunc, &m_quad, 1, transform, f);
    // Uniform values belong to the program, which sprites share through the cache, so they are set
    // before each draw; otherwise the last sprite's light or blur would carry over. Grey needs
    // none.
    cmd->setBeforeDraw([prog, mode, light, radius, px] {
        if (mode == kLight) {
            prog->setUniformLocationWith1f(prog->getUniformLocation("u_BLOOM"), light);
        } else if (mode == kBlur) {
            prog->setUniformLocationWith2f(prog->getUniformLocation("resolution"), px.width, px.height);
            prog->setUniformLocationWith1f(prog->getUniformLocation("blurRadius"), radius);
            prog->setUniformLocationWith1f(prog->getUniformLocation("sampleNum"), 7.0f);
        }
    });
    renderer->addCommand(cmd);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] ScaleSpriteUnit

ScaleSpriteUnit* ScaleSpriteUnit::create() {
    // The factories are repeated for this class because the inherited static ones would build a
    // plain ShaderSprite, without the texture coordinate rule below.
    return engine::makeAutoreleased<ScaleSpriteUnit>([](ScaleSpriteUnit* s) { return s->init(); });
}
ScaleSpriteUnit* ScaleSpriteUnit::create(const std::string& f) {
    return engine::makeAutoreleased<ScaleSpriteUnit>([&](ScaleSpriteUnit* s) { return s->initWithFile(f); });
}
ScaleSpriteUnit* ScaleSpriteUnit::create(const std::string& f, const Rect& r) {
    return engine::makeAutoreleased<ScaleSpriteUnit>([&](ScaleSpriteUnit* s) { return s->initWithFile(f, r); });
}
ScaleSpriteUnit* ScaleSpriteUnit::createWithTexture(Texture2D* t) {
    return engine::makeAutoreleased<ScaleSpriteUnit>([&](ScaleSpriteUnit* s) { return s->initWithTexture(t); });
}
ScaleSpriteUnit* ScaleSpriteUnit::createWithTexture(Texture2D* t, const Rect& r, bool rotated) {
    return engine::makeAutoreleased<ScaleSpriteUnit>(
        [&](ScaleSpriteUnit* s) { return s->initWithTexture(t, r, rotated); });
}
ScaleSpriteUnit* ScaleSpriteUnit::createWithSpriteFrame(SpriteFrame* f) {
    if (!f) return nullptr;
    return engine::makeAutoreleased<ScaleSpriteUnit>([&](ScaleSpriteUnit* s) { return s->initWithSpriteFrame(f); });
}
ScaleSpriteUnit* ScaleSpriteUnit::createWithSpriteFrameName(const std::string& n) {
    // Looked up here and not left to initWithSpriteFrameName, so that a missing frame is logged by
    // name and gives null before any object is built.
    SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(n);
    if (!f) {
        log("ScaleSpriteUnit: no sprite frame named %s", n.c_str());
        return nullptr;
    }
    return createWithSpriteFrame(f);
}
ScaleSpriteUnit* ScaleSpriteUnit::createPOT(const std::string& f) {
    return engine::makeAutoreleased<ScaleSpriteUnit>([&](ScaleSpriteUnit* s) { return s->initWithFilePOT(f); });
}

// Switches the base class's texel inset on for this one calculation and then restores the flag, so
// its value elsewhere is unaffected. With half a texel in, a slice covering texels 16 to 32 is
// sampled from 16.5 to 31.5 and does not pick up its neighbour's colour when stretched.
void ScaleSpriteUnit::setTextureCoords(const Rect& rect, V3F_C4B_T2F_Quad* quad) {
    bool old = m_stretchTexel;
    m_stretchTexel = true;
    Sprite::setTextureCoords(rect, quad);
    m_stretchTexel = old;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] ScaleSpriteBatchNode

ScaleSpriteBatchNode* ScaleSpriteBatchNode::create(const std::string& file, size_t capacity) {
    return engine::makeAutoreleased<ScaleSpriteBatchNode>(
        [&](ScaleSpriteBatchNode* b) { return b->initWithFile(file, capacity); });
}
ScaleSpriteBatchNode* ScaleSpriteBatchNode::createWithTexture(Texture2D* t, size_t capacity) {
    return engine::makeAutoreleased<ScaleSpriteBatchNode>(
        [&](ScaleSpriteBatchNode* b) { return b->initWithTexture(t, capacity); });
}

ScaleSpriteBatchNode::ScaleSpriteBatchNode() { m_recoverListener = listenForRecovery(this); }
ScaleSpriteBatchNode::~ScaleSpriteBatchNode() = default;

// Acts on the batch as a whole: its sprites are drawn together with one program and one light
// value.
void ScaleSpriteBatchNode::setGrey(bool on) { applyGrey(this, m_shaderMode, on); }
void ScaleSpriteBatchNode::setLight(int level) { applyLight(this, m_shaderMode, m_lightValue, level); }

void ScaleSpriteBatchNode::clearShader() {
    m_shaderMode = ShaderSprite::kNormal;
    resetProgram();
}

// Uses other programs than the sprite does, because draw passes the model-view matrix to the
// program through its built-in uniforms. There is no blur here; any mode without a case gets the
// plain textured program.
void ScaleSpriteBatchNode::resetProgram() {
    switch (m_shaderMode) {
        case ShaderSprite::kGrey:
            setGLProgram(program(GLProgram::SHADER_NAME_GREY_MVP));
            break;
        case ShaderSprite::kLight:
            setGLProgram(program(GLProgram::SHADER_NAME_BLOOM_MVP));
            break;
        default:
            setGLProgram(program(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR));
            break;
    }
}

void ScaleSpriteBatchNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // An empty batch queues nothing, in the normal mode as well.
    if (!renderer || !m_atlas || m_atlas->getTotalQuads() == 0) return;
    if (m_shaderMode == ShaderSprite::kNormal) {
        SpriteBatchNode::draw(renderer, transform, flags);
        return;
    }
    GLProgram* prog = m_glProgram;
    if (!prog) return;
    CustomCommand* cmd = renderer->commandFor(&m_shaderCommand, this);
    cmd->init(m_globalZOrder, transform, flags);
    // Only the pointer is copied, unlike the values around it: the quads are read when the command
    // runs, so the atlas has to live until then.
    TextureAtlas* atlas = m_atlas;
    BlendFunc blend = m_blendFunc;
    // Light is the one batch effect with a uniform of its own; grey is complete with the program
    // alone.
    bool light = m_shaderMode == ShaderSprite::kLight;
    float value = m_lightValue;
    Mat4 mv = transform;
    cmd->func = [prog, atlas, blend, light, value, mv] {
        // The program has to be in use before its uniforms are set, and program, uniforms and
        // blending must all be in place before drawQuads issues the draw.
        prog->use();
        prog->setUniformsForBuiltins(mv);
        if (light) prog->setUniformLocationWith1f(prog->getUniformLocation("u_BLOOM"), value);
        gl::blendFunc(blend.src, blend.dst);
        atlas->drawQuads();  // binds the atlas texture
    };
    renderer->addCommand(cmd);
}
