// Animation3D and Animate3D: skeletal clips of a model and the action that plays one on a sprite.
//
//   auto* walk = Animation3D::create("role/hero.gltf#walk");    // a clip by name ("#" + name)
//   auto* all  = Animation3D::create("role/hero.gltf");         // no name: the model's first clip
//   sprite->runAction(Animate3D::create(walk, 0, -1, true));     // from 0 to the end, looping
//   Animate3D::createWithFrames(all, 10, 40, 30);                // frames 10..40 at 30 per second
//
// Starting an Animate3D on a sprite that already plays one cross-fades: the running ones fade
// out over the transition time (0.1 s unless set) while the new one fades in, and stop when
// their weight reaches zero. A faded-out clip is superseded: a RepeatForever or Repeat around it
// ends instead of starting it again (which would fade the later clip out). Inside a sequence or
// a repeat, which give it only update(t), the cross-fade runs on its progress. Poses of the
// running actions are blended by weight; bones that no clip moves keep the bind pose.
//
// Speed scales playback (negative plays backwards). The frame callback gets, on every update,
// the frame position reached, the one of the previous update and whether it plays backwards;
// a frame position is the clip time reached in seconds times the frame rate (30 unless
// createWithFrames gave another). Fade frames set the target's opacity while playing forwards.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "2d/Action.h"
#include "3d/Model3D.h"

namespace engine {

class Sprite3D;

class Animation3D : public Ref {
public:
    // "path" or "path#clip"; null (and a log line) when the model or clip is not there.
    static Animation3D* create(const std::string& fileAndClip);
    static Animation3D* create(std::shared_ptr<const ModelData> model, int clip);
    float getDuration() const { return m_clip ? m_clip->duration : 0; }
    const std::string& getName() const { return m_clip->name; }
    const AnimationClip* getClip() const { return m_clip; }
    std::shared_ptr<const ModelData> getModel() const { return m_model; }
    // Joint names resolve against another model (a sprite of a different file): -1 where absent.
    int nodeFor(const ModelData& target, int trackNode) const;

private:
    std::shared_ptr<const ModelData> m_model;
    const AnimationClip* m_clip = nullptr;
};

class Animate3D : public ActionInterval {
public:
    static constexpr float DEFAULT_FRAME_RATE = 30;

    // duration < 0: to the clip's end. Null when the animation is null or the range is empty.
    static Animate3D* create(Animation3D* animation, float fromTime = 0, float duration = -1, bool loop = false);
    static Animate3D* createWithFrames(Animation3D* animation, int startFrame, int endFrame,
                                       float frameRate = DEFAULT_FRAME_RATE, bool loop = false);
    Animate3D* clone() const override;
    Animate3D* reverse() const override;
    ~Animate3D() override;

    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    void update(float t) override;
    bool isDone() const override;
    bool isSuperseded() const override { return m_superseded; }

    void setSpeed(float s) { m_speed = s; }
    float getSpeed() const { return m_speed; }
    void setWeight(float w) { m_weight = w < 0 ? 0 : w; }
    float getWeight() const { return m_weight; }
    float getEffectiveWeight() const;
    void setLoop(bool on) { m_loop = on; }
    bool isLoop() const { return m_loop; }
    float getFrameRate() const { return m_frameRate; }
    Animation3D* getAnimation() const { return m_animation; }
    // The clip time shown now (seconds).
    float getCurrentTime() const { return m_currentTime; }

    // The callback gets the action that calls it, so a clone or reverse copy reports for its own target.
    using FrameCallback = std::function<void(Animate3D* self, float frame, float previousFrame, bool reverse)>;
    void setFrameCallback(FrameCallback cb) { m_frameCallback = std::move(cb); }
    bool hasFrameCallback() const { return (bool)m_frameCallback; }
    // A range whose end is not after its start is off (missing ends are -1, so -1, -1 is off).
    void setFadeFrames(int inStart, int inEnd, int outStart, int outEnd);

    static void setTransitionTime(float seconds) { s_transition = seconds < 0 ? 0 : seconds; }
    static float getTransitionTime() { return s_transition; }

    // Adds this action's pose into the blend (Sprite3D::updatePose).
    void samplePose(const ModelData& target, std::vector<Transform3D>& pose, std::vector<uint8_t>& touched) const;

private:
    Animate3D() = default;
    void fadeOut();
    void advanceFades(float dt);
    void applyTime(float progress);

    Animation3D* m_animation = nullptr;
    float m_from = 0, m_length = 0, m_frameRate = DEFAULT_FRAME_RATE;
    float m_speed = 1, m_weight = 1;
    bool m_loop = false;
    float m_currentTime = 0, m_lastFrame = -1;
    bool m_haveLastFrame = false;
    // cross-fade state
    float m_fadeInLeft = 0, m_fadeOutLeft = -1, m_fadeFrom = 1;
    bool m_done = false, m_superseded = false;
    bool m_stepping = false;   // update() called from step()
    float m_lastProgress = 0;  // update()'s last t, when a composite drives it
    bool m_haveLastProgress = false;
    FrameCallback m_frameCallback;
    int m_fadeIn[2] = {-1, -1}, m_fadeOut[2] = {-1, -1};
    Sprite3D* m_sprite = nullptr;
    static inline float s_transition = 0.1f;
};

}  // namespace engine
