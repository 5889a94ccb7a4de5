// Sprite2D, Sprite2DFrame, Sprite2DAnimation: see Sprite2D.h.
//
// [SECTION] frames and animations
// [SECTION] building: configurations, sheets, GIF files
// [SECTION] play: choosing, starting, stepping
// [SECTION] showing a frame, offsets
#include "nodes/Sprite2D.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "2d/Plist.h"
#include "2d/SpriteFrame.h"
#include "2d/SpriteFrameCache.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "nodes/GifDecoder.h"
#include "nodes/Sprite2DCache.h"
#include "platform/FileUtils.h"
#include "platform/Image.h"
#include "renderer/Texture2D.h"

using namespace engine;

// ---------------------------------------------------------------------------------------------
// [SECTION] frames and animations

void Sprite2DFrame::setSpriteFrame(SpriteFrame* f) {
    if (f == m_spriteFrame) return;
    // The new frame is retained before the old one goes, so the release cannot free something the
    // new frame still needs. A frame that has no texture yet is left unmarked here; setFrame marks
    // it when it is shown.
    safeRetain(f);
    safeRelease(m_spriteFrame);
    m_spriteFrame = f;
    if (f && f->hasTexture()) f->getTexture()->setTextureKind(9);
}

Sprite2DFrame::~Sprite2DFrame() { safeRelease(m_spriteFrame); }

// Each entry holds its own reference, even when one frame object is added several times. The
// destructor releases once per entry, which balances this.
void Sprite2DAnimation::addFrame(Sprite2DFrame* f) {
    if (!f) return;
    f->retain();
    m_frames.push_back(f);
}

Sprite2DAnimation::~Sprite2DAnimation() {
    for (Sprite2DFrame* f : m_frames) f->release();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] building: configurations, sheets, GIF files

Sprite2D* Sprite2D::create() {
    auto* s = new Sprite2D();
    if (!s->init()) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

Sprite2D* Sprite2D::createWithAnimConfig(const std::string& path) {
    Sprite2D* s = create();
    if (s && !s->initWithAnimConfig(path, false)) return nullptr;  // the pool frees it
    return s;
}

Sprite2D::~Sprite2D() {
    m_endCallback = nullptr;
    m_keyCallback = nullptr;
    for (auto& kv : m_animations) kv.second->release();
}

// Takes over the caller's reference. A name already in the table keeps its place in
// m_animationOrder and only changes its animation. m_curAnimation is moved first because it holds
// no reference and would point to freed memory after the release.
void Sprite2D::addAnimation(const std::string& name, Sprite2DAnimation* a) {
    auto it = m_animations.find(name);
    if (it != m_animations.end()) {
        if (m_curAnimation == it->second) m_curAnimation = a;
        it->second->release();
        it->second = a;
        return;
    }
    m_animations.emplace(name, a);
    m_animationOrder.push_back(name);
}

bool Sprite2D::initWithAnimConfig(const std::string& path, bool asyncTextures) {
    const tagSprite2DConfig* cfg = Sprite2DCache::getInstance()->addSprite2DConfig(path);
    if (!cfg) {
        log("Sprite2D xml->0 %s", path.c_str());
        return false;
    }
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    frames->addSpriteFramesWithFile(cfg->plist, asyncTextures, nullptr);
    for (const std::string& name : cfg->order) {
        // A name the sprite already has keeps its present animation, so loading a second
        // configuration only adds new names.
        if (findAnimation(name)) continue;
        auto rec = cfg->animations.find(name);
        if (rec == cfg->animations.end()) {
            log("Sprite2D xml->1 %s", path.c_str());
            continue;
        }
        const tagSprite2DAnimation& r = rec->second;
        Sprite2DAnimation* anim = Sprite2DAnimation::create();
        anim->fps = r.fps;
        anim->flipX = r.flipX;
        anim->flipY = r.flipY;
        anim->rotation = r.rotation;
        for (const tagSprite2DFrameRecord& fr : r.frames) {
            SpriteFrame* sf = fr.name.empty() ? nullptr : frames->getSpriteFrameByName(fr.name);
            if (!sf) {
                log("Sprite2D xml->4 %s,%s", path.c_str(), fr.name.c_str());
                continue;
            }
            Sprite2DFrame* f = Sprite2DFrame::create();
            f->setSpriteFrame(sf);
            f->setFrameOffset(Vec2(fr.offsetX, fr.offsetY));
            f->setFrameTag(fr.tag);
            f->setIsKeyFrame(fr.key);
            // Repeats share one frame object: repeat 3 gives three entries and four references,
            // and the release below leaves three. Each entry is stepped to separately, so a
            // repeated key frame calls the key callback once per entry.
            for (int i = 0; i < fr.repeat; ++i) anim->addFrame(f);
            f->release();
        }
        if (anim->count() == 0) log("Sprite2D xml->6 %s", name.c_str());
        addAnimation(name, anim);
    }
    return true;
}

// Copies the table, not the animations: both sprites point to the same objects. The retain
// supplies the reference that addAnimation takes over, which also keeps the count right when this
// sprite already holds the same object.
void Sprite2D::initWithSprite2D(Sprite2D* other) {
    if (!other || other == this) return;
    for (const std::string& name : other->m_animationOrder) {
        Sprite2DAnimation* a = other->m_animations[name];
        a->retain();
        addAnimation(name, a);
    }
}

bool Sprite2D::initWithPlistFile(const std::string& plist, const std::string& name) {
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    if (!cache->addSpriteFramesWithFile(plist)) return false;
    PlistValue root;
    const PlistValue* framesDict = nullptr;
    if (Plist::parseFile(FileUtils::getInstance()->fullPathForFilename(plist), root)) framesDict = root.find("frames");
    if (!framesDict || !framesDict->isDict()) return false;
    std::vector<std::string> names;
    for (auto& kv : framesDict->dict) names.push_back(kv.first);
    // The names alone decide the playing order, and they compare character by character: "coin10"
    // comes before "coin2", so numbers need leading zeros.
    std::sort(names.begin(), names.end());
    Sprite2DAnimation* anim = Sprite2DAnimation::create();
    for (const std::string& n : names) {
        SpriteFrame* sf = cache->getSpriteFrameByName(n);
        if (!sf) continue;
        Sprite2DFrame* f = Sprite2DFrame::create();
        f->setSpriteFrame(sf);
        anim->addFrame(f);
        f->release();
    }
    addAnimation(name, anim);
    return true;
}

bool Sprite2D::initWithGif(const std::string& path, const std::string& name) {
    GifDecoder gif;
    if (!gif.initWithPath(path) || gif.TotalFrames() == 0) return false;
    // Stays at the default rate of 8 when the first delay is zero. A delay of 7 gives 14.29, so 14
    // fps; a delay of 250 gives 0.4, which rounds to 0 and is raised to 1.
    Sprite2DAnimation* anim = Sprite2DAnimation::create();
    // The GIF's own timing: the first frame's delay (hundredths of a second) sets the rate.
    if (int delay = gif.getFrameByIndex(0)->getDelay(); delay > 0)
        anim->fps = std::max(1, (int)std::lround(100.0 / delay));
    for (int i = 0; i < gif.TotalFrames(); ++i) {
        Image* img = gif.getFrameByIndex(i)->getImage();
        auto* tex = new Texture2D();  // kept pixels: rebuilt after a lost context like any data texture
        if (!tex->initWithImage(img)) {
            tex->release();
            // Frees the frames gathered so far; nothing has been added to the sprite's table yet.
            anim->release();
            return false;
        }
        SpriteFrame* sf =
            SpriteFrame::createWithTexture(tex, Rect(0, 0, (float)img->getWidth(), (float)img->getHeight()));
        Sprite2DFrame* f = Sprite2DFrame::create();
        // Must come before the kind is set to 12, since this call marks the frame's texture with
        // 9. The 12 then survives play because setFrame only replaces kind 0.
        f->setSpriteFrame(sf);
        tex->setTextureKind(12);  // the GIF kind, not the animation frames' 9
        tex->release();
        anim->addFrame(f);
        f->release();
    }
    addAnimation(name, anim);
    return true;
}

// Clears the play state and both callbacks before the animations are released, as m_curAnimation
// holds no reference. The end callback is not called. Interval, base rate and frame-based mode
// stay as they were.
void Sprite2D::removeAllAnimations() {
    stopAnimation();
    m_curAnimation = nullptr;
    m_curName.clear();
    m_start = m_end = m_index = m_step = m_loops = m_loopCounter = 0;
    m_forward = true;
    m_backAndForth = m_removeAtEnd = false;
    m_frameCounter = 0;
    m_endCallback = nullptr;
    m_keyCallback = nullptr;
    for (auto& kv : m_animations) kv.second->release();
    m_animations.clear();
    m_animationOrder.clear();
}

std::string Sprite2D::getFirstAnimationName() const { return m_animationOrder.empty() ? "" : m_animationOrder.front(); }

void Sprite2D::removeObjectItself() { removeFromParentAndCleanup(true); }

// ---------------------------------------------------------------------------------------------
// [SECTION] play: choosing, starting, stepping

bool Sprite2D::setCurAnimation(const std::string& name) {
    // Recorded before the lookup: after an unknown name getCurAnimationName returns that name,
    // while the animation, its range and a running play stay unchanged.
    m_curName = name;
    auto it = m_animations.find(name);
    if (it == m_animations.end()) {
        log("Sprite2D: setCurAnimation Animation(%s) hasnot exist!", name.c_str());
        return false;
    }
    m_curAnimation = it->second;
    int n = m_curAnimation->count();
    // An empty animation is selected, but range, flips and the shown image stay those of the
    // previous one.
    if (n == 0) return true;
    m_start = 0;
    m_end = n - 1;
    m_index = 0;
    setFlippedX(m_curAnimation->flipX);
    setFlippedY(m_curAnimation->flipY);
    // Rotation 0 leaves the node's own rotation alone, whereas the flips are overwritten each
    // time.
    if (m_curAnimation->rotation != 0) setRotation(m_curAnimation->rotation);
    Sprite2DFrame* f0 = m_curAnimation->getFrameAtIndex(0);
    if (!f0) {
        log("Sprite2D: setCurAnimation Frame0(%s) hasnot exist!", name.c_str());
        return true;
    }
    // Shows the first frame without calling the key callback; that happens only through setFrame,
    // which startAnimation calls next for its first index.
    if (f0->getSpriteFrame() && f0->getIsVisible()) {
        setFrameOffset(f0->getFrameOffset());
        setSpriteFrame(f0->getSpriteFrame());
    }
    return true;
}

// Plays frames start to end of the current animation, both included. With four frames, start -1
// and end -1 give the range 0 to 3. An end outside the animation becomes the last index, but a
// start other than -1 is taken as given. startIndex is checked against the animation, not the
// range, and an invalid one such as -1 begins at the range's start.
bool Sprite2D::startAnimation(int start, int end, int loops, int startIndex, NodeCallbackPtr endCallback, int fps,
                              bool backAndForth, bool removeAtEnd) {
    stopAnimation();
    m_endCallback = std::move(endCallback);
    int n = m_curAnimation ? m_curAnimation->count() : 0;
    bool validStart = n > 0 && startIndex >= 0 && startIndex < n;
    if (n == 0) end = 0;
    else if (end < 0 || end >= n) end = n - 1;
    m_start = start == -1 ? 0 : start;
    m_end = end;
    m_loops = loops;
    if (fps > 0) m_interval = 1.0f / (float)fps;  // -1 (and any rate below 1) keeps the current one
    if (m_frameBased) {
        m_frameCounter = 0;
        // Base 60 at 8 fps gives 7.5, cut to 7 engine frames per step. The count is worked out
        // only here and in setAnimBaseFPS, so frame-based mode has to be on before the start for
        // the count to follow a new rate.
        m_framesPerStep = (int)std::trunc(m_baseFps * m_interval);
    }
    m_removeAtEnd = removeAtEnd;
    m_backAndForth = backAndForth;
    m_index = validStart ? startIndex : m_start;
    m_loopCounter = 0;
    m_forward = true;
    // A range of one frame gets step 0: play begun on that frame stays there and counts no passes.
    m_step = m_start == m_end ? 0 : 1;
    scheduleUpdateWithPriority(0);
    setFrame(m_index);
    m_playing = true;
    return true;
}

// An unknown name returns false before startAnimation, so whatever is playing goes on. The rate
// comes from the animation just chosen.
bool Sprite2D::playAnimation(const std::string& name, int loops, int startIndex, NodeCallbackPtr endCallback) {
    if (!setCurAnimation(name)) return false;
    return startAnimation(-1, -1, loops, startIndex, std::move(endCallback), m_curAnimation->fps, false, false);
}

bool Sprite2D::playAnimationAndDelItself(const std::string& name, int loops, int startIndex,
                                         NodeCallbackPtr endCallback) {
    if (!setCurAnimation(name)) return false;
    return startAnimation(-1, -1, loops, startIndex, std::move(endCallback), m_curAnimation->fps, false, true);
}

// Keeps the index, range and callbacks and does not call the end callback. Only startAnimation
// sets m_playing again.
void Sprite2D::stopAnimation() {
    unscheduleUpdate();
    m_playing = false;
    m_elapsed = 0;
}

void Sprite2D::setAnimBaseFPS(int fps) {
    m_baseFps = fps;
    m_framesPerStep = (int)std::trunc(fps * m_interval);
}

void Sprite2D::update(float dt) {
    if (!m_playing) return;
    if (m_frameBased) {
        if (++m_frameCounter >= m_framesPerStep) {
            // Reset before the step, because switchFrame can end play and take the node from its
            // parent; no member is touched after it.
            m_frameCounter = 0;
            switchFrame();
        }
        return;
    }
    m_elapsed += dt;
    // At an interval of 0.125 s, a dt of 0.3 leaves 0.175 after one shown frame. The loop breaks
    // there, and the rest lets the next update step again at once, so a slow frame is caught up
    // one image at a time. When switchFrame returns false no frame was shown, and the loop may
    // spend another interval.
    while (m_playing && m_elapsed >= m_interval) {
        m_elapsed -= m_interval;
        if (switchFrame()) break;
    }
}

// Moves one step. Returns true when a frame was shown, the range wrapped round or play finished,
// and false when the step only moved the index or turned the direction.
bool Sprite2D::switchFrame() {
    // A range a script gave may sit at the ends of int: step without overflowing.
    long long next = (long long)m_index + m_step;
    m_index = next > INT_MAX ? INT_MAX : next < INT_MIN ? INT_MIN : (int)next;
    if (m_curAnimation && m_index >= m_start && m_index <= m_end && setFrame(m_index)) return true;
    if (m_index <= m_end) {
        // Going forward, an index below the range or without a frame is passed over. With range 2
        // to 3 and startIndex 0, index 1 uses up a step unseen, then 2 is shown.
        if ((m_forward && m_step != 0) || m_index >= m_start) return false;
        ++m_loopCounter;  // a back-and-forth return went below the start
        if (m_loops > 0 && m_loopCounter >= m_loops) return finish();
        if (m_backAndForth) {
            m_index = m_start;
            m_forward = true;
            m_step = m_start == m_end ? 0 : 1;
            return false;
        }
        m_index = m_end;
        setFrame(m_index);
        return true;
    }
    ++m_loopCounter;
    // Passes are counted at the step beyond an end. With range 0 to 3 and two loops, the first
    // step to 4 wraps to 0 and the second finishes, leaving frame 3 on screen. In back-and-forth
    // play each direction counts as one pass.
    if (m_loops > 0 && m_loopCounter >= m_loops) return finish();
    if (m_backAndForth) {
        // The index goes back to the end without a new showing, so this step holds the last frame
        // for a second interval; the next one shows m_end - 1.
        m_index = m_end;
        m_forward = false;
        m_step = -1;
        return false;
    }
    m_index = m_start;
    setFrame(m_index);
    return true;
}

bool Sprite2D::finish() {
    // Play stops before the callback runs, so an animation the callback starts is not stopped
    // again here.
    stopAnimation();
    if (m_endCallback && m_endCallback->alive()) {
        NodeCallbackPtr cb = m_endCallback;  // the call may replace or drop it
        bool keepGoing = false;
        // A failed call or a false result keeps the node. Without a live callback, removal depends
        // on m_removeAtEnd alone.
        if (!cb->call(NodeCallback::Args{}, &keepGoing) || !keepGoing) return true;
    }
    if (m_removeAtEnd && m_parent) {
        const auto& kids = m_parent->getChildren();
        // The callback may already have moved or removed the node, so it is looked up among the
        // parent's present children first.
        if (std::find(kids.begin(), kids.end(), this) != kids.end()) removeObjectItself();
    }
    return true;
}

// An index outside the range reads as the frame play would go on with: past the end, that is m_end
// in back-and-forth play and m_start otherwise. Range 0 to 3 with index 4 gives 3 or 0.
int Sprite2D::getCurFrameIndex() const {
    if (m_index >= m_start && m_index <= m_end) return m_index;
    if (m_index < m_start) return m_backAndForth ? m_start : m_end;
    return m_backAndForth ? m_end : m_start;
}

bool Sprite2D::setFrameIndex(int i) {
    if (i < m_start) i = m_start;
    if (i > m_end) i = m_end >= 0 ? m_end : getCurAnimFrameAmount() - 1;
    // Both counters restart, so the chosen frame gets its full time during play.
    m_elapsed = 0;
    m_frameCounter = 0;
    m_index = i;
    return setFrame(i);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] showing a frame, offsets

bool Sprite2D::setFrame(int index) {
    Sprite2DFrame* f = m_curAnimation ? m_curAnimation->getFrameAtIndex(index) : nullptr;
    if (!f) return false;
    SpriteFrame* sf = f->getSpriteFrame();
    // A repeated sprite frame is not applied again. A hidden entry, or one without a sprite frame,
    // leaves the previous image up but still returns true and takes its turn.
    if (sf && f->getIsVisible() && sf != m_shownFrame) {
        setFrameOffset(f->getFrameOffset());
        setSpriteFrame(sf);
        if (m_texture && m_texture->getTextureKind() == 0) m_texture->setTextureKind(9);
    }
    if (f->getIsKeyFrame() && m_keyCallback && m_keyCallback->alive()) {
        // The local copy keeps the callback alive if the call replaces or clears m_keyCallback.
        NodeCallbackPtr cb = m_keyCallback;
        cb->callText(f->getFrameTag());
    }
    return true;
}

// The engine sprite's placement, except that the trimmed image's offset from the box centre
// comes from the sheet's source rectangle (origin top-left, y down).
void Sprite2D::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) return;
    Sprite::setSpriteFrame(frame);
    m_shownFrame = frame;
    const Vec2& s = m_sourceColorRect.origin;
    float W = m_contentSize.width, H = m_contentSize.height, w = m_rect.size.width, h = m_rect.size.height;
    // For a 100 x 80 box and a 40 x 60 image at (10, 5), x is 10 - 30 = -20 and y is 10 - 5 = 5:
    // left of the centre and above it. The base call has to come first because it updates the
    // sizes read here.
    m_unflippedOffsetPositionFromCenter = Vec2(s.x - (W - w) / 2, (H - h) / 2 - s.y);
    // The quad is built again since the offset it depends on has just changed.
    updateQuadVertices();
    updateBlendFunc();
}

void Sprite2D::setFrameOffset(const Vec2& offset) {
    if (offset == m_frameOffset) return;
    m_frameOffset = offset;
    markTransformDirty();
}

const Mat4& Sprite2D::getNodeToParentTransform() const {
    // Starts from the base matrix each time, so the offset never adds up over calls. The result is
    // a reference to a member that the next call overwrites.
    m_offsetTransform = Sprite::getNodeToParentTransform();
    m_offsetTransform.m[12] += m_frameOffset.x;
    m_offsetTransform.m[13] += m_frameOffset.y;
    return m_offsetTransform;
}
