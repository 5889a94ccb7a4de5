// Sprite2D: a sprite that plays named frame animations over sprite sheets (effects, monsters,
// 2-D characters). Sprite2DFrame is one shown frame (sprite frame, offset, key flag and tag),
// Sprite2DAnimation a row of them with its rate, flips and rotation.
//
//   Sprite2D* s = Sprite2D::createWithAnimConfig("fx/fire.xml");      // see Sprite2DCache.h
//   s->playAnimation("burn", 2, -1, endCallback);                       // two passes, then endCallback()
//   s->startAnimation(-1, -1, 0, 0, nullptr, 12, true, false);          // ping-pong forever at 12 fps
//   s->setKeyFrameCallback(cb);                                         // cb(tag) on key frames
//   s->initWithPlistFile("ui/coin.plist", "spin");                     // every frame of a sheet, by name
//   s->initWithGif("fx/smoke.gif", "smoke");                           // one frame per GIF image
//
// Play advances by time (one frame per interval, at most one shown per update) or, with
// setIsFrameBasePlay, every n engine frames (n = trunc(base fps / fps)). Loops: 0 or less plays
// forever. Back-and-forth shows the end frames twice at each turn (0 1 2 3 3 2 1 0 0 1 ...).
// The end callback's result decides whether a remove-at-end node leaves its parent (False or
// None: it stays). The frame offset shifts the node's drawing (added to its position in the
// parent). A trimmed frame is placed in its untrimmed box by the sheet's "sourceColorRect".
//
// Limits: main thread only. Dependencies: ShaderSprite, Sprite2DCache, GifDecoder, engine
// sprite-frame cache and scheduler.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include "nodes/NodeCallback.h"
#include "nodes/ShaderSprite.h"

// Reference counted; the last release deletes at once (they never reach the scripts).
class Sprite2DRefCounted {
public:
    void retain() { ++m_refs; }
    void release() {
        if (--m_refs == 0) delete this;
    }
    int getReferenceCount() const { return m_refs; }

protected:
    Sprite2DRefCounted() = default;
    virtual ~Sprite2DRefCounted() = default;

private:
    int m_refs = 1;
};

class Sprite2DFrame : public Sprite2DRefCounted {
public:
    static Sprite2DFrame* create() { return new Sprite2DFrame(); }  // one reference: the caller's
    engine::SpriteFrame* getSpriteFrame() const { return m_spriteFrame; }
    void setSpriteFrame(engine::SpriteFrame* f);  // retained; its texture gets kind 9
    const engine::Vec2& getFrameOffset() const { return m_offset; }
    void setFrameOffset(const engine::Vec2& o) { m_offset = o; }
    bool getIsKeyFrame() const { return m_key; }
    void setIsKeyFrame(bool k) { m_key = k; }
    const std::string& getFrameTag() const { return m_tag; }
    void setFrameTag(const std::string& t) { m_tag = t; }
    bool getIsVisible() const { return m_visible; }
    void setIsVisible(bool v) { m_visible = v; }

private:
    ~Sprite2DFrame() override;
    engine::SpriteFrame* m_spriteFrame = nullptr;
    engine::Vec2 m_offset;
    bool m_key = false;
    std::string m_tag;
    bool m_visible = true;
};

class Sprite2DAnimation : public Sprite2DRefCounted {
public:
    static Sprite2DAnimation* create() { return new Sprite2DAnimation(); }
    void addFrame(Sprite2DFrame* f);  // one more reference per entry
    int count() const { return (int)m_frames.size(); }
    Sprite2DFrame* getFrameAtIndex(int i) const { return i >= 0 && i < count() ? m_frames[i] : nullptr; }
    int fps = 8;
    bool flipX = false, flipY = false;
    float rotation = 0;

private:
    ~Sprite2DAnimation() override;
    std::vector<Sprite2DFrame*> m_frames;
};

class Sprite2D : public ShaderSprite {
public:
    static Sprite2D* create();
    static Sprite2D* createWithAnimConfig(const std::string& path);
    ~Sprite2D() override;

    bool initWithAnimConfig(const std::string& path, bool asyncTextures = false);
    bool addFramesWithAnimConfig(const std::string& path, bool asyncTextures = false) {
        return initWithAnimConfig(path, asyncTextures);
    }
    void initWithSprite2D(Sprite2D* other);  // shares its animations
    bool initWithPlistFile(const std::string& plist, const std::string& name);
    bool initWithGif(const std::string& path, const std::string& name);

    bool findAnimation(const std::string& name) const { return m_animations.count(name) != 0; }
    bool setCurAnimation(const std::string& name);
    bool startAnimation(int start, int end, int loops, int startIndex, NodeCallbackPtr endCallback, int fps,
                        bool backAndForth, bool removeAtEnd);
    bool playAnimation(const std::string& name, int loops, int startIndex, NodeCallbackPtr endCallback);
    bool playAnimationAndDelItself(const std::string& name, int loops, int startIndex, NodeCallbackPtr endCallback);
    void stopAnimation();
    bool isPlaying() const { return m_playing; }

    bool setFrame(int index);
    bool setFrameIndex(int index);
    int getCurFrameIndex() const;
    int getCurAnimFrameAmount() const { return m_curAnimation ? m_curAnimation->count() : 0; }
    Sprite2DFrame* getSprite2DFrame(int index) const {
        return m_curAnimation ? m_curAnimation->getFrameAtIndex(index) : nullptr;
    }
    const std::string& getCurAnimationName() const { return m_curName; }

    void setKeyFrameCallback(NodeCallbackPtr cb) { m_keyCallback = std::move(cb); }
    void setIsFrameBasePlay(bool on) { m_frameBased = on; }
    void setAnimBaseFPS(int fps);
    void setFrameOffset(const engine::Vec2& offset);
    const engine::Vec2& getFrameOffset() const { return m_frameOffset; }
    void removeAllAnimations();
    std::string getFirstAnimationName() const;
    void removeObjectItself();

    void update(float dt) override;
    void setSpriteFrame(engine::SpriteFrame* frame) override;
    using engine::Sprite::setSpriteFrame;
    const engine::Mat4& getNodeToParentTransform() const override;

private:
    bool switchFrame();
    bool finish();
    void addAnimation(const std::string& name, Sprite2DAnimation* a);  // takes the reference

    std::unordered_map<std::string, Sprite2DAnimation*> m_animations;  // one reference each
    std::vector<std::string> m_animationOrder;                         // the table's order
    Sprite2DAnimation* m_curAnimation = nullptr;                       // not an extra reference
    std::string m_curName;
    int m_start = 0, m_end = 0, m_index = 0, m_step = 0;
    int m_loops = 0, m_loopCounter = 0;
    float m_interval = 1.0f / 8, m_elapsed = 0;
    NodeCallbackPtr m_endCallback, m_keyCallback;
    bool m_backAndForth = false, m_forward = true, m_playing = false, m_removeAtEnd = false;
    engine::Vec2 m_frameOffset;
    bool m_frameBased = false;
    int m_baseFps = 60, m_framesPerStep = 1, m_frameCounter = 0;
    engine::SpriteFrame* m_shownFrame = nullptr;  // weak: identity only
    mutable engine::Mat4 m_offsetTransform;
};
