// The video player widget on generated movies: frames shown by playback time, the event order,
// reuse of one widget, touches, broken files, and a golden frame of the test pattern.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "2d/ActionInstant.h"
#include "2d/LayerColor.h"
#include "2d/Scene.h"
#include "GoldenHarness.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/Scheduler.h"
#include "base/Touch.h"
#include "ui/VideoPlayer.h"

using namespace engine;
using namespace gfxtest;

namespace {
std::string movie(const char* name) { return std::string(LIBGAME_MOVIE_DIR) + "/" + name; }

// The listener keeps a pointer to the recorder, so a recorder must stay alive as long as its
// player can still send events.
struct Recorder {
    std::vector<VideoPlayer::EventType> events;
    void attach(VideoPlayer* p) {
        p->addEventListener([this](VideoPlayer*, VideoPlayer::EventType e) { events.push_back(e); });
    }
    int count(VideoPlayer::EventType e) const {
        int n = 0;
        for (auto x : events) n += x == e;
        return n;
    }
};

// The widget is as large as the view and centred in it, so pixels near the corners of the render
// belong to the video as well.
VideoPlayer* fullView(Scene* s) {
    VideoPlayer* p = VideoPlayer::create();
    p->setContentSize(Size(kViewW, kViewH));
    p->setPosition(kViewW / 2.f, kViewH / 2.f);
    s->addChild(p);
    return p;
}

// Steps the widget n frames of dt seconds.
void step(VideoPlayer* p, int n, float dt = 0.1f) {
    // Calls update directly instead of through the scheduler, so playback time depends only on n
    // and dt.
    for (int i = 0; i < n; ++i) p->update(dt);
}
}  // namespace

TEST(VideoPlayer, ShowsFramesByPlaybackTimeAndCompletes) {
    Scene* s = scene();
    VideoPlayer* p = fullView(s);
    Recorder rec;
    rec.attach(p);
    p->setFileName(movie("redblue.mp4"));
    p->play();
    // PLAYING is sent by play itself, before the first update.
    ASSERT_EQ(rec.events, std::vector<VideoPlayer::EventType>{VideoPlayer::EventType::PLAYING});

    // The first update shows the picture at time 0 and its 0.1 s is not counted. That is why the
    // 12 steps below end at 1.2 s and not at 1.3 s.
    step(p, 1);
    EXPECT_EQ(p->getVideoWidth(), 64);
    EXPECT_DOUBLE_EQ(p->getCurrentTime(), 0.0);
    std::vector<unsigned char> px = render(s);
    Color4B c = pixelAt(px, kViewW / 2, kViewH / 2);
    EXPECT_GT(c.r, 200);
    EXPECT_LT(c.b, 60);

    step(p, 12);  // 1.2 s: the blue second
    EXPECT_NEAR(p->getCurrentTime(), 1.2, 1e-6);
    px = render(s);
    c = pixelAt(px, kViewW / 2, kViewH / 2);
    EXPECT_LT(c.r, 60);
    EXPECT_GT(c.b, 200);
    // The 64 x 48 picture fills the 160 x 120 view with its aspect kept: 160 x 120 exactly.
    EXPECT_GT(pixelAt(px, 2, 2).b, 200);

    // This brings the clock to 2.4 s, past the end. The movie has 10 pictures a second for 2
    // seconds, and with steps of 0.1 s none is skipped, hence 20 shown.
    step(p, 12);
    EXPECT_EQ(rec.count(VideoPlayer::EventType::COMPLETED), 1);
    EXPECT_FALSE(p->isPlaying());
    EXPECT_EQ(p->getFramesShown(), 20);
    // Further updates after the end must not report COMPLETED again.
    step(p, 3);
    EXPECT_EQ(rec.count(VideoPlayer::EventType::COMPLETED), 1);
}

// Pictures the planes cannot take as decoded (4:4:4, odd sizes) are converted and show the same.
TEST(VideoPlayer, OtherPixelFormatsAndOddSizesShowTheirColours) {
    Scene* s = scene();
    VideoPlayer* p = fullView(s);
    Recorder rec;
    rec.attach(p);
    p->setFileName(movie("redblue444.mkv"));
    p->play();
    step(p, 1);
    EXPECT_EQ(p->getVideoWidth(), 63);
    EXPECT_EQ(p->getVideoHeight(), 47);
    std::vector<unsigned char> px = render(s);
    // The two points near opposite corners catch a conversion that is right in the middle but
    // wrong at the odd last column or row.
    for (Color4B c : {pixelAt(px, kViewW / 2, kViewH / 2), pixelAt(px, 3, 3), pixelAt(px, kViewW - 3, kViewH - 3)}) {
        EXPECT_GT(c.r, 200);
        EXPECT_LT(c.g, 60);
        EXPECT_LT(c.b, 60);
    }
    step(p, 12);
    px = render(s);
    for (Color4B c : {pixelAt(px, kViewW / 2, kViewH / 2), pixelAt(px, 3, 3), pixelAt(px, kViewW - 3, kViewH - 3)}) {
        EXPECT_LT(c.r, 60);
        EXPECT_LT(c.g, 60);
        EXPECT_GT(c.b, 200);
    }
    // The converted movie has to keep the same timing as the plain one: 20 pictures, one COMPLETED
    // and no ERROR.
    step(p, 12);
    EXPECT_EQ(rec.count(VideoPlayer::EventType::COMPLETED), 1);
    EXPECT_EQ(rec.count(VideoPlayer::EventType::ERROR), 0);
    EXPECT_EQ(p->getFramesShown(), 20);
}

TEST(VideoPlayer, FramesTheClockPassedAreDroppedNotQueued) {
    Scene* s = scene();
    VideoPlayer* p = fullView(s);
    p->setFileName(movie("redblue.mp4"));
    p->play();
    step(p, 1);
    step(p, 1, 0.55f);  // lands between frames 5 and 6
    // The time reported is that of the picture on screen, not of the clock: at 0.55 s it is
    // picture 5, at 0.5 s. Pictures 1 to 4 were passed over, so only pictures 0 and 5 count as
    // shown.
    EXPECT_NEAR(p->getCurrentTime(), 0.5, 1e-6);
    EXPECT_EQ(p->getFramesShown(), 2);
}

TEST(VideoPlayer, SecondPlayReusesTheWidgetAndStopBeforePlayDoesNothing) {
    Scene* s = scene();
    VideoPlayer* p = fullView(s);
    Recorder rec;
    rec.attach(p);
    // No file has been set yet, so these calls must neither fail nor send an event.
    p->stop();
    p->pausePlayback();
    p->resumePlayback();
    EXPECT_TRUE(rec.events.empty());

    p->setFileName(movie("redblue.mp4"));
    p->play();
    step(p, 3);
    p->setFileName(movie("testsrc.mp4"));  // replaces the movie on the same widget
    p->play();
    // Again the first update after play only shows the picture at 0, so the time of the replaced
    // movie does not carry over.
    step(p, 1);
    EXPECT_EQ(p->getVideoWidth(), 96);
    EXPECT_DOUBLE_EQ(p->getCurrentTime(), 0.0);
    EXPECT_EQ(rec.count(VideoPlayer::EventType::PLAYING), 2);
    // The first movie was still playing when it was replaced, which gives exactly one STOPPED
    // beside the two PLAYING.
    EXPECT_EQ(rec.count(VideoPlayer::EventType::STOPPED), 1);

    p->pausePlayback();
    double t = p->getCurrentTime();
    // Updates during a pause add nothing, and after resuming the time goes on from t without
    // making up for the 0.5 s that was paused.
    step(p, 5);
    EXPECT_DOUBLE_EQ(p->getCurrentTime(), t);
    p->resumePlayback();
    step(p, 5);
    EXPECT_NEAR(p->getCurrentTime(), t + 0.5, 1e-6);
}

TEST(VideoPlayer, BrokenOrMissingMovieGivesError) {
    // The text starts with zero bytes, so its length is passed explicitly. The literal is split
    // after \x18 because the "f" that follows would otherwise be read as another hex digit.
    std::string broken = writeFile("broken.mp4", std::string("\0\0\0\x18"
                                                             "ftypmp42 not a movie at all",
                                                             32));
    for (const std::string& path : {broken, std::string("/no/such/movie.mp4")}) {
        Scene* s = scene();
        VideoPlayer* p = fullView(s);
        Recorder rec;
        rec.attach(p);
        p->setFileName(path);
        p->play();
        // Several updates follow the failure, to show that ERROR is sent once and not on every
        // frame.
        step(p, 3);
        EXPECT_EQ(rec.count(VideoPlayer::EventType::ERROR), 1) << path;
        EXPECT_FALSE(p->isPlaying());
    }
}

TEST(VideoPlayer, TouchOnThePlayingWidgetIsReported) {
    Scene* s = scene();
    Director* d = Director::getInstance();
    d->runWithScene(s);
    d->mainLoop();  // the scene becomes the running one: touches reach its nodes
    ASSERT_EQ(d->getRunningScene(), s);
    VideoPlayer* p = fullView(s);
    Recorder rec;
    rec.attach(p);
    auto* dispatcher = Director::getInstance()->getEventDispatcher();
    Touch touch;
    // The point is the centre of the 160 x 120 view, so it lies inside the widget.
    touch.setTouchInfo(0, Vec2(80, 60), Vec2(80, 60));
    dispatcher->dispatchTouches(EventTouch::EventCode::BEGAN, {&touch});
    EXPECT_EQ(rec.count(VideoPlayer::EventType::TOUCHED), 0);  // nothing plays yet

    p->setFileName(movie("redblue.mp4"));
    p->play();
    step(p, 1);
    dispatcher->dispatchTouches(EventTouch::EventCode::BEGAN, {&touch});
    // A whole touch, BEGAN and ENDED together, must give one TOUCHED and not two.
    dispatcher->dispatchTouches(EventTouch::EventCode::ENDED, {&touch});
    EXPECT_EQ(rec.count(VideoPlayer::EventType::TOUCHED), 1);
    // The scene remains the running one after this test, so the widget is taken out before the
    // recorder its listener points to is destroyed.
    p->removeFromParent();
}

// The widget is a node first: what was given to it before it entered a scene runs once it has.
TEST(VideoPlayer, ActionsAndCallbacksGivenBeforeEnteringRun) {
    Scene* s = scene();
    // The scene is entered by hand and never becomes the Director's running scene, so the
    // scheduler is driven by hand below and onExit closes the pair.
    s->onEnter();
    VideoPlayer* p = VideoPlayer::create();
    int actions = 0, callbacks = 0;
    p->runAction(CallFunc::create([&] { ++actions; }));
    p->scheduleOnce([&](float) { ++callbacks; }, 0, "once");
    s->addChild(p);
    Scheduler* sched = Director::getInstance()->getScheduler();
    // Three rounds where one would do, so that an action or callback that repeats is caught by the
    // counts of 1.
    for (int i = 0; i < 3; ++i) sched->update(0.1f);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(callbacks, 1);
    s->onExit();
}

TEST(Golden, VideoFrameOfTheTestPatternAtOneSecond) {
    Scene* s = scene();
    // A grey ground that shows wherever the movie leaves the view uncovered, which makes the
    // placing of the picture part of the comparison.
    s->addChild(LayerColor::create(Color4B(30, 30, 30, 255)));
    VideoPlayer* p = fullView(s);
    p->setFileName(movie("testsrc.mp4"));
    p->play();
    // One step shows the picture at 0 and ten more of 0.1 s reach 1.0 s. The time is asserted
    // first, so a timing error is not mistaken for a drawing error.
    step(p, 11);
    ASSERT_NEAR(p->getCurrentTime(), 1.0, 1e-6);
    EXPECT_TRUE(matchesGolden("video_testsrc_1s", render(s), 8, 0.01));
}
