// ShaderSprite: a sprite with a switchable effect: grey, light (darker to twice as bright) or
// blur. ScaleSpriteUnit, one slice of a scale sprite, is a ShaderSprite whose texture
// coordinates always stay half a texel inside its rectangle. ScaleSpriteBatchNode is the sprite
// batch node of the stretched scale sprites, with the same grey and light effects on the batch.
//
//   ShaderSprite* s = ShaderSprite::create("ui/icon.png");
//   s->setGrey(true);         // a disabled look
//   s->setLight(12);          // 0 black, 8 plain, 16 double brightness
//   s->setBlur(true, 2.0f);   // tent-weighted blur, radius in texels
//   s->clearShader();
//
// Effect modes: 0 normal, 1 grey, 2 light, 3 blur (sprites only). A light replaces grey and blur,
// grey replaces light and blur. The programs come from the engine's program cache ("Bloom",
// "Blur", "Grey_MVP", "Bloom_MVP" and the standard grey and textured ones). After the graphics
// context was rebuilt, the custom event "event_textures_recovered" re-selects the program of the
// current mode (resetProgram); it reaches nodes in the running scene.
//
// Limits: main thread only. Dependencies: engine sprites, batch nodes, renderer, programs.
#pragma once
#include <string>

#include "2d/Sprite.h"
#include "2d/SpriteBatchNode.h"
#include "renderer/RenderCommand.h"

namespace engine {
class EventListenerCustom;
}

// The light level of setLight as the "u_BLOOM" value: -1 below 0, (level - 8) / 8 up to 16, 1 above.
float ShaderLightValue(int level);

class ShaderSprite : public engine::Sprite {
public:
    enum Mode { kNormal = 0, kGrey = 1, kLight = 2, kBlur = 3 };

    static ShaderSprite* create();
    static ShaderSprite* create(const std::string& file);
    static ShaderSprite* create(const std::string& file, const engine::Rect& rect);
    static ShaderSprite* createWithTexture(engine::Texture2D* texture);
    static ShaderSprite* createWithTexture(engine::Texture2D* texture, const engine::Rect& rect, bool rotated = false);
    static ShaderSprite* createWithSpriteFrame(engine::SpriteFrame* frame);  // null frame: null
    static ShaderSprite* createWithSpriteFrameName(const std::string& name);

    ShaderSprite();
    ~ShaderSprite() override;

    void setGrey(bool on);
    bool isGrey() const { return m_shaderMode == kGrey; }
    void setLight(int level);
    void setBlur(bool on, float radius);
    void clearShader();
    virtual void resetProgram();  // selects again the program of the current mode

    int getShaderMode() const { return m_shaderMode; }
    float getLightValue() const { return m_lightValue; }
    float getBlurRadius() const { return m_blurRadius; }

    void draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags) override;

protected:
    engine::QuadCommand m_shaderCommand;  // reused every frame unless capturing
    int m_shaderMode = kNormal;           // Mode
    float m_lightValue = 0.5f;            // "u_BLOOM" in light mode
    float m_blurRadius = 0;               // texels, blur mode
    engine::EventListenerCustom* m_recoverListener = nullptr;
};

class ScaleSpriteUnit : public ShaderSprite {
public:
    static ScaleSpriteUnit* create();
    static ScaleSpriteUnit* create(const std::string& file);
    static ScaleSpriteUnit* create(const std::string& file, const engine::Rect& rect);
    static ScaleSpriteUnit* createWithTexture(engine::Texture2D* texture);
    static ScaleSpriteUnit* createWithTexture(engine::Texture2D* texture, const engine::Rect& rect,
                                              bool rotated = false);
    static ScaleSpriteUnit* createWithSpriteFrame(engine::SpriteFrame* frame);
    static ScaleSpriteUnit* createWithSpriteFrameName(const std::string& name);
    // The image in a power-of-two texture (so that it can repeat); the whole image is shown.
    static ScaleSpriteUnit* createPOT(const std::string& file);

protected:
    // Always half a texel in, so that neighbouring slices of one sheet never bleed together.
    void setTextureCoords(const engine::Rect& rectInPoints, engine::V3F_C4B_T2F_Quad* quad) override;
    using engine::Sprite::setTextureCoords;
};

class ScaleSpriteBatchNode : public engine::SpriteBatchNode {
public:
    static ScaleSpriteBatchNode* create(const std::string& file, size_t capacity = DEFAULT_CAPACITY);
    static ScaleSpriteBatchNode* createWithTexture(engine::Texture2D* texture, size_t capacity = DEFAULT_CAPACITY);
    ScaleSpriteBatchNode();
    ~ScaleSpriteBatchNode() override;

    void setGrey(bool on);
    bool isGrey() const { return m_shaderMode == ShaderSprite::kGrey; }
    void setLight(int level);
    void clearShader();
    void resetProgram() override;
    int getShaderMode() const { return m_shaderMode; }
    float getLightValue() const { return m_lightValue; }

    void draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags) override;

protected:
    engine::CustomCommand m_shaderCommand;
    int m_shaderMode = ShaderSprite::kNormal;  // 0-2
    float m_lightValue = 0.5f;
    engine::EventListenerCustom* m_recoverListener = nullptr;
};
