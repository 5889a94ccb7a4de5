// Animation3D and Animate3D: skeletal clips of a model and the action that plays one on a sprite; the interface and
// its contracts: Animate3D.h.
//
// [SECTION] Animation3D
// [SECTION] Animate3D
#include "3d/Animate3D.h"

#include <algorithm>
#include <cmath>

#include "3d/Sprite3D.h"
#include "base/Log.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// [SECTION] Animation3D
// ---------------------------------------------------------------------------------------------
Animation3D* Animation3D::create(const std::string& fileAndClip) {
    std::string file = fileAndClip, clip;
    // The last '#' splits the string, so the path may hold one itself: "a#b.gltf#walk" gives the
    // file "a#b.gltf" and the clip "walk".
    size_t hash = fileAndClip.rfind('#');
    if (hash != std::string::npos) {
        file = fileAndClip.substr(0, hash);
        clip = fileAndClip.substr(hash + 1);
    }
    std::string err;
    auto model = ModelCache::getInstance()->load(file, &err);
    if (!model) {
        log("Animation3D: cannot load %s: %s", file.c_str(), err.c_str());
        return nullptr;
    }
    // An empty name, also one left by a trailing '#', picks clip 0. A model without clips gives -1
    // and so ends in the same error branch as an unknown name.
    int index = clip.empty() ? (model->clips.empty() ? -1 : 0) : model->findClip(clip);
    if (index < 0) {
        log("Animation3D: %s has no animation %s", file.c_str(), clip.empty() ? "(none at all)" : clip.c_str());
        return nullptr;
    }
    return create(model, index);
}

Animation3D* Animation3D::create(std::shared_ptr<const ModelData> model, int clip) {
    if (!model || clip < 0 || clip >= (int)model->clips.size()) return nullptr;
    auto* a = new Animation3D();
    a->m_model = std::move(model);
    // Read through a->m_model because the parameter has just been moved from. The raw pointer
    // stays valid because this object keeps its share of the model.
    a->m_clip = &a->m_model->clips[clip];
    a->autorelease();
    return a;
}

namespace {
// The key pair around t: index of the first key, and how far t is towards the next one.
size_t keyAt(const std::vector<float>& times, float t, float* frac) {
    *frac = 0;
    // Outside the keyed range the nearest end key holds with a fraction of 0. These early returns
    // also keep hi below within 1..size-1.
    if (times.size() < 2 || t <= times.front()) return 0;
    if (t >= times.back()) return times.size() - 1;
    // Finds the first key later than t. With times 0, 0.5, 1 and t = 0.75, hi is 2, lo is 1 and
    // the fraction is 0.5. Of two keys at the same time, the later one becomes lo.
    size_t hi = std::upper_bound(times.begin(), times.end(), t) - times.begin();
    size_t lo = hi - 1;
    float span = times[hi] - times[lo];
    *frac = span > 0 ? (t - times[lo]) / span : 0;
    return lo;
}
}  // namespace

int Animation3D::nodeFor(const ModelData& target, int trackNode) const {
    // Within the clip's own model the track's index fits as it is, which saves a search by name
    // for each track.
    if (&target == m_model.get()) return trackNode;
    return target.findNode(m_model->nodes[trackNode].name);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Animate3D
// ---------------------------------------------------------------------------------------------
Animate3D* Animate3D::create(Animation3D* animation, float fromTime, float duration, bool loop) {
    if (!animation) return nullptr;
    float total = animation->getDuration();
    float from = std::max(0.f, std::min(fromTime, total));
    // The range is cut at the clip's end: a 2 s clip played from 1.5 with duration 1 gets a length
    // of 0.5.
    float length = duration < 0 ? total - from : std::min(duration, total - from);
    // Written as a negation so that a NaN length is refused too. A zero length must not pass,
    // since step divides by the duration.
    if (!(length > 0)) {
        log("Animate3D: empty time range %.3f + %.3f of %s", fromTime, duration, animation->getName().c_str());
        return nullptr;
    }
    auto* a = new Animate3D();
    a->initWithDuration(length);
    // This reference is given back by safeRelease in the destructor.
    animation->retain();
    a->m_animation = animation;
    a->m_from = from;
    a->m_length = length;
    a->m_loop = loop;
    a->m_currentTime = from;
    a->autorelease();
    return a;
}

Animate3D* Animate3D::createWithFrames(Animation3D* animation, int startFrame, int endFrame, float frameRate,
                                       bool loop) {
    // The rate is checked before it divides. Frames 10 to 40 at 30 per second become a start of
    // 0.333 s and a length of 1 s, which create then clamps to the clip.
    if (!animation || !(frameRate > 0) || endFrame <= startFrame || startFrame < 0) return nullptr;
    Animate3D* a = create(animation, startFrame / frameRate, (endFrame - startFrame) / frameRate, loop);
    if (a) a->m_frameRate = frameRate;
    return a;
}

// Copies the settings but not the playback state: the copy has no sprite, no running cross-fade
// and its own reference to the animation.
Animate3D* Animate3D::clone() const {
    Animate3D* a = create(m_animation, m_from, m_length, m_loop);
    if (!a) return nullptr;
    a->m_frameRate = m_frameRate;
    a->m_speed = m_speed;
    a->m_weight = m_weight;
    a->m_frameCallback = m_frameCallback;
    std::copy(m_fadeIn, m_fadeIn + 2, a->m_fadeIn);
    std::copy(m_fadeOut, m_fadeOut + 2, a->m_fadeOut);
    return a;
}

Animate3D* Animate3D::reverse() const {
    Animate3D* a = clone();
    // The sign alone reverses playback, because update mirrors the progress when the speed is
    // negative. Reversing twice restores the direction.
    if (a) a->m_speed = -m_speed;
    return a;
}

Animate3D::~Animate3D() {
    // The sprite lists its running actions by plain pointer, so a destroyed action must leave that
    // list first.
    if (m_sprite) m_sprite->removeAnimate(this);
    safeRelease(m_animation);
}

void Animate3D::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // The same action can be started again, for example by a repeat, so everything the last run
    // left behind is reset here.
    m_done = false;
    m_superseded = false;
    m_haveLastFrame = false;
    m_haveLastProgress = false;
    m_fadeOutLeft = -1;
    m_sprite = dynamic_cast<Sprite3D*>(target);
    // On another kind of node the clock, the frame callback and the fade frames still work; there
    // is just no pose to drive.
    if (!m_sprite) return;
    // Cross-fade: whatever plays on the sprite now fades out while this one fades in.
    bool others = false;
    for (Animate3D* o : m_sprite->getAnimates())
        if (o != this && !o->m_done) {
            o->fadeOut();
            others = true;
        }
    // With nothing to fade from, the clip has its full weight from the first frame.
    m_fadeInLeft = others ? s_transition : 0;
    m_sprite->addAnimate(this);
    m_currentTime = m_speed < 0 ? m_from + m_length : m_from;  // the first step reports frames
    m_sprite->markPoseDirty();
}

void Animate3D::fadeOut() {
    // Set ahead of the early return, so that a clip already fading is marked as well. The return
    // keeps a second call from restarting its fade.
    m_superseded = true;
    if (m_fadeOutLeft >= 0) return;
    m_fadeFrom = getEffectiveWeight() / (m_weight > 0 ? m_weight : 1);
    m_fadeOutLeft = s_transition;
    // Without a transition time there is no fade to wait for, so the clip ends at once.
    if (s_transition <= 0) m_done = true;
}

float Animate3D::getEffectiveWeight() const {
    float w = m_weight;
    // With a transition of 0.1 s and 0.025 s left to fade in, the factor is 0.75.
    if (m_fadeInLeft > 0 && s_transition > 0) w *= 1 - m_fadeInLeft / s_transition;
    // Zero counts as fading here, so a clip that has just faded out weighs 0 and does not jump
    // back to full weight; -1 means no fade-out.
    if (m_fadeOutLeft >= 0) w *= s_transition > 0 ? m_fadeFrom * (m_fadeOutLeft / s_transition) : 0;
    return w;
}

void Animate3D::stop() {
    if (m_sprite) m_sprite->removeAnimate(this);
    m_sprite = nullptr;
    ActionInterval::stop();
}

bool Animate3D::isDone() const {
    if (m_done) return true;
    if (m_fadeOutLeft > 0) return false;  // a fading clip holds its last pose until its weight is zero
    // A looping clip ends through m_done, when another clip has faded it out, or when it is
    // stopped from outside.
    if (m_loop) return false;
    return m_elapsed >= m_duration;
}

void Animate3D::step(float dt) {
    if (m_firstTick) {
        // The first tick ignores dt for the clip time, so the starting frame is shown.
        m_firstTick = false;
        m_elapsed = 0;
    } else {
        // Elapsed time counts clip seconds, so speed 2 and a dt of 0.05 add 0.1. The direction is
        // left to update, and the fades below run on the unscaled dt.
        m_elapsed += dt * std::fabs(m_speed);
    }
    advanceFades(dt);
    float p;
    if (m_loop) {
        // Keeps the overshoot when wrapping: 3.2 s into a 1.5 s loop is 0.2 s into the third
        // round.
        float e = std::fmod(m_elapsed, m_duration);
        p = e / m_duration;
    } else {
        p = std::min(1.f, m_elapsed / m_duration);
    }
    // Tells update that the fades have already moved on this tick, so they are not advanced twice.
    m_stepping = true;
    update(p);
    m_stepping = false;
}

void Animate3D::advanceFades(float dt) {
    if (m_fadeInLeft > 0) m_fadeInLeft = std::max(0.f, m_fadeInLeft - dt);
    if (m_fadeOutLeft >= 0) {
        m_fadeOutLeft -= dt;
        if (m_fadeOutLeft <= 0) {
            m_fadeOutLeft = 0;
            m_done = true;
        }
    }
}

void Animate3D::update(float t) {
    // A sequence or a repeat gives only update(t): the progress made is the cross-fade's clock
    // (without it a clip started over another stayed at weight zero there).
    if (!m_stepping) {
        // Turns progress into seconds: from 0.2 to 0.25 of a 2 s action is 0.1 s. When a repeat
        // jumps back to the start the difference is negative and counts as 0.
        if (m_haveLastProgress) advanceFades(std::max(0.f, t - m_lastProgress) * m_duration);
        m_lastProgress = t;
        m_haveLastProgress = true;
    }
    applyTime(m_speed < 0 ? 1 - t : t);
}

void Animate3D::applyTime(float progress) {
    // With m_from 1, m_length 2 and progress 0.25 the clip time is 1.5 s, which is frame 45 at 30
    // per second.
    m_currentTime = m_from + progress * m_length;
    if (m_sprite) m_sprite->markPoseDirty();
    float frame = m_currentTime * m_frameRate;
    bool reverse = m_speed < 0;
    // On the first update after a start there is no earlier frame, so the current one is passed
    // twice and the callback sees an empty step.
    if (m_frameCallback) m_frameCallback(this, frame, m_haveLastFrame ? m_lastFrame : frame, reverse);
    // Fade frames drive the target's opacity while playing forwards.
    Node* target = getTarget();
    bool inOn = m_fadeIn[1] > m_fadeIn[0];
    bool outOn = m_fadeOut[1] > m_fadeOut[0];
    if (target && !reverse && (inOn || outOn)) {
        float o = 255;
        // The fade-in range is tested first. For frames 0 to 10, frame 5 gives 127.5, stored as
        // 127; a frame in neither fade is fully opaque.
        if (inOn && frame >= m_fadeIn[0] && frame <= m_fadeIn[1])
            o = std::min(255.f, (frame - m_fadeIn[0]) * 255.f / (m_fadeIn[1] - m_fadeIn[0]));
        else if (outOn && frame >= m_fadeOut[0])
            o = std::max(0.f, 255.f - (frame - m_fadeOut[0]) * 255.f / (m_fadeOut[1] - m_fadeOut[0]));
        // Clamped before the cast, since converting a float outside the range of uint8_t is
        // undefined.
        target->setOpacity((uint8_t)std::max(0.f, std::min(255.f, o)));
    }
    m_lastFrame = frame;
    m_haveLastFrame = true;
}

void Animate3D::setFadeFrames(int inStart, int inEnd, int outStart, int outEnd) {
    m_fadeIn[0] = inStart;
    m_fadeIn[1] = inEnd;
    m_fadeOut[0] = outStart;
    m_fadeOut[1] = outEnd;
}

void Animate3D::samplePose(const ModelData& target, std::vector<Transform3D>& pose,
                           std::vector<uint8_t>& touched) const {
    // The samples are written without the weight, so the caller has to blend them. touched must be
    // at least as long as pose, because the node index is checked against pose alone.
    const AnimationClip* clip = m_animation ? m_animation->getClip() : nullptr;
    if (!clip) return;
    const ModelData& src = *m_animation->getModel();
    float t = m_currentTime;
    for (const NodeTrack& tr : clip->tracks) {
        int node = m_animation->nodeFor(target, tr.node);
        if (node < 0 || node >= (int)pose.size()) continue;
        // Starts from the target's own local transform, so a track with rotation keys alone keeps
        // that model's translation and scale.
        Transform3D x = target.nodes[node].local;
        (void)src;
        float f;
        if (!tr.t.empty()) {
            // Each channel has its own key times and is searched separately. At the last key there
            // is no next one to blend with, so it is used as it is.
            size_t k = keyAt(tr.tTimes, t, &f);
            x.t = k + 1 < tr.t.size() ? lerp3(tr.t[k], tr.t[k + 1], f) : tr.t[k];
        }
        if (!tr.r.empty()) {
            size_t k = keyAt(tr.rTimes, t, &f);
            x.r = k + 1 < tr.r.size() ? Quat::slerp(tr.r[k], tr.r[k + 1], f) : tr.r[k];
        }
        if (!tr.s.empty()) {
            size_t k = keyAt(tr.sTimes, t, &f);
            x.s = k + 1 < tr.s.size() ? lerp3(tr.s[k], tr.s[k + 1], f) : tr.s[k];
        }
        pose[node] = x;
        touched[node] = 1;
    }
}

}  // namespace engine
