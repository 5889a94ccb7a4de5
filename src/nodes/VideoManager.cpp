// VideoManager: a full-screen movie over the running scene for the scripts, on the engine's video player widget,
// with the widget's events turned into calls of two script targets; the interface and its contracts:
// VideoManager.h.
#include "nodes/VideoManager.h"

#include "2d/Scene.h"
#include "base/Director.h"
#include "base/Scheduler.h"

using namespace engine;

VideoManager* VideoManager::create() {
    auto* v = new VideoManager();
    v->autorelease();
    return v;
}

VideoManager::~VideoManager() {
    // The callbacks go first, so nothing that happens while the widget is shut down can reach
    // them.
    m_playing.reset();
    m_event.reset();
    cancelPlaying();
}

void VideoManager::setCallback(NodeCallbackPtr playing, NodeCallbackPtr event) {
    m_playing = std::move(playing);
    m_event = std::move(event);
}

bool VideoManager::ensurePlayer() {
    if (m_player) return true;
    if (!Director::hasInstance()) return false;
    Director* d = Director::getInstance();
    VideoPlayer* p = VideoPlayer::create();
    if (!p) return false;
    Size visible = d->getVisibleSize();
    p->setContentSize(visible);
    p->setPosition(Vec2(visible.width * 0.5f, visible.height * 0.5f));
    p->setAnchorPoint(Vec2(0.5f, 0.5f));
    p->addEventListener([this](VideoPlayer*, VideoPlayer::EventType e) { onEvent(e); });
    m_player = p;
    m_player->retain();
    return true;
}

// The scene that runs from the next frame on: one asked for in this frame (RunWithScene,
// ReplaceScene) replaces the running one before anything is drawn, so the widget goes there.
void VideoManager::placePlayer() {
    Director* d = Director::getInstance();
    Scene* target = d->getNextScene() ? d->getNextScene() : d->getRunningScene();
    if (!target || m_player->getParent() == target) return;
    m_player->retain();
    m_player->removeFromParentAndCleanup(false);
    target->addChild(m_player, 0);
    m_player->release();
}

void VideoManager::onEvent(VideoPlayer::EventType e) {
    if (!m_player) return;
    switch (e) {
        case VideoPlayer::EventType::PLAYING: {
            retain();  // the queued call keeps the manager until it has run
            Director::getInstance()->getScheduler()->performFunctionInMainThread([this] {
                NodeCallbackPtr cb = m_playing;
                if (cb && cb->alive()) cb->call();
                release();
            });
            break;
        }
        case VideoPlayer::EventType::COMPLETED:
            if (NodeCallbackPtr cb = m_event) cb->callInt(0);
            break;
        case VideoPlayer::EventType::TOUCHED:
            if (NodeCallbackPtr cb = m_event) cb->callInt(-1);
            break;
        case VideoPlayer::EventType::ERROR:
            if (NodeCallbackPtr cb = m_event) cb->callInt(-2);
            break;
        default:
            break;  // pause and stop are not reported
    }
}

void VideoManager::playMovieWithFile(const std::string& path) {
    if (!ensurePlayer()) return;
    placePlayer();
    m_player->setFileName(path);
    m_player->play();
}

void VideoManager::playMovieWithURL(const std::string& url) {
    if (!ensurePlayer()) return;
    placePlayer();
    m_player->setURL(url);
    m_player->play();
}

void VideoManager::stopPlaying() {
    if (m_player) m_player->stop();
}

void VideoManager::pausePlaying() {
    if (m_player) m_player->pausePlayback();
}

void VideoManager::resumePlaying() {
    if (m_player) m_player->resumePlayback();
}

void VideoManager::cancelPlaying() {
    if (!m_player) return;
    VideoPlayer* p = m_player;
    // Clearing the member before stopping makes onEvent ignore anything the widget still reports,
    // and makes a nested call return at once. The release stays last, as the steps before it still
    // use the widget.
    m_player = nullptr;
    p->addEventListener(nullptr);
    p->stop();
    p->removeFromParentAndCleanup(false);
    p->release();
}
