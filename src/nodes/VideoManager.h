// VideoManager: a full-screen movie over the running scene for the scripts, on the engine's video
// player widget, with the widget's events turned into calls of two script targets.
//
//   VideoManager* v = VideoManager::create();
//   v->setCallback(onPlaying, onEvent);      // onEvent gets 0 completed, -1 touched, -2 error
//   v->playMovieWithFile("movie/intro.mp4");
//
// The widget is made on the first play request (visible size, centred, at z 0 on the scene that
// runs: the one asked for in this frame, else the running one; a later request moves it there
// when the scene changed) and serves every later request until cancelPlaying() or destruction. The playing
// event goes through the scheduler's main-thread queue before the script hears it; the others are
// called as the widget delivers them (on the main thread). Main thread only.
#pragma once
#include <string>

#include "base/Ref.h"
#include "nodes/NodeCallback.h"
#include "ui/VideoPlayer.h"

class VideoManager : public engine::Ref {
public:
    static VideoManager* create();
    ~VideoManager() override;

    void setCallback(NodeCallbackPtr playing, NodeCallbackPtr event);
    void playMovieWithFile(const std::string& path);
    void playMovieWithURL(const std::string& url);
    void stopPlaying();
    void pausePlaying();
    void resumePlaying();
    void cancelPlaying();                                    // the script's ReleaseVideo
    void setSkipButton(const std::string&, float, float) {}  // no skip button is shown

    engine::VideoPlayer* getPlayer() const { return m_player; }

private:
    bool ensurePlayer();
    void placePlayer();
    void onEvent(engine::VideoPlayer::EventType e);

    NodeCallbackPtr m_playing, m_event;
    engine::VideoPlayer* m_player = nullptr;  // retained
};
