// VideoPlayer: the video player widget. A node that decodes a movie (a file, through the file
// utility and the packs, or a URL) with FFmpeg on its own thread and shows its frames in a
// texture, fitted into the node's content size with the picture's aspect kept, over whatever is
// drawn before it.
//
//   VideoPlayer* p = VideoPlayer::create();
//   p->setContentSize(visibleSize);
//   p->addEventListener([](VideoPlayer* p, VideoPlayer::EventType e) { ... });   // main thread
//   p->setFileName("movie/intro.mp4");  p->play();
//
// Events, all delivered on the main thread: PLAYING when play() starts a movie (or
// resumePlayback() continues it), PAUSED, STOPPED,
// COMPLETED after the last frame was shown, TOUCHED for a touch on the widget while it is visible,
// ERROR when the movie cannot be opened or decoded. Playback time advances with the frames the
// engine draws; decoding runs on a thread of its own. When it falls behind, the widget waits for
// the next frame (up to a short bound) instead of skipping, so a run with a fixed frame time shows
// the same frames every time.
//
// Pictures reach the GPU as their three YUV 4:2:0 planes (single-channel textures, uploaded
// straight from the decoder's buffers) and a shader turns them into RGB while the GPU scales them
// to the shown size. Other pixel formats, and pictures too large for a texture, are converted to
// YUV 4:2:0 with swscale first (scaled down to fit then). Uploads go round a ring of texture
// sets, so a frame is never written into textures a draw still in flight reads.
//
// Limits: video only (an audio track is ignored); URLs are opened by FFmpeg with the file, http,
// https and tls protocols only; frames larger than 4096 x 4096 are refused.
//
// [SECTION] what is shown (tests, benchmarks)
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "2d/Node.h"

struct AVFrame;

namespace engine {

class Sprite;
class Texture2D;
class EventListenerTouchOneByOne;

class VideoPlayer : public Node {
public:
    enum class EventType { PLAYING = 0, PAUSED = 1, STOPPED = 2, COMPLETED = 3, TOUCHED = 4, ERROR = 5 };
    using EventCallback = std::function<void(VideoPlayer*, EventType)>;

    static VideoPlayer* create();
    VideoPlayer();
    ~VideoPlayer() override;
    bool init() override;

    void setFileName(const std::string& path);  // replaces the current movie (stops it)
    void setURL(const std::string& url);
    const std::string& getFileName() const { return m_fileName; }
    const std::string& getURL() const { return m_url; }

    // Playback control. Pausing the movie is not pausing the node: Node::pause()/resume() still
    // govern the widget's actions and scheduled callbacks (onEnter resumes them).
    void play();
    void stop();
    void pausePlayback();
    void resumePlayback();
    bool isPlaying() const { return m_state == State::PLAYING; }

    void addEventListener(EventCallback cb) { m_callback = std::move(cb); }

    // [SECTION] what is shown (tests, benchmarks)
    double getCurrentTime() const { return m_shownPts; }  // seconds; -1 before the first frame
    int getFramesShown() const { return m_framesShown; }
    int getVideoWidth() const { return m_videoW; }  // of the pictures shown (the movie's, unless too large)
    int getVideoHeight() const { return m_videoH; }

    void update(float dt) override;
    void setContentSize(const Size& size) override;
    void onEnter() override;
    void onExit() override;

private:
    enum class State { IDLE, PLAYING, PAUSED, COMPLETED };
    struct FrameFree {
        void operator()(AVFrame* f) const;
    };
    struct Frame {
        std::unique_ptr<AVFrame, FrameFree> pic;  // YUV 4:2:0, a reference to the decoder's buffers
        double pts = 0;
    };
    static constexpr int kRing = 3;  // texture sets uploads take turns in
    struct PlaneSet {
        Texture2D* planes[3] = {nullptr, nullptr, nullptr};  // Y, U, V; retained
        int widths[3] = {0, 0, 0}, heights[3] = {0, 0, 0};   // texture sizes (widths = row lengths)
    };
    struct DecodeSession;

    void startDecoder();
    void stopDecoder();
    // Decoder thread: open, decode every packet, hand pictures over, report how it ended.
    void decodeLoop(std::string source, bool isUrl, std::vector<uint8_t> memory);
    bool decodePackets(DecodeSession& s);
    bool receivePictures(DecodeSession& s);
    bool queuePicture(DecodeSession& s, AVFrame* f);
    void finishDecoding(bool failed);
    void emit(EventType e);
    void showFrame(Frame& f);
    bool uploadPlanes(PlaneSet& set, const AVFrame* pic);
    void layoutPicture();
    void updateFitSize();
    bool peekFrame(double& pts);
    void popFrame(Frame& out);

    std::string m_fileName, m_url;
    bool m_sourceIsUrl = false;
    State m_state = State::IDLE;
    EventCallback m_callback;
    Sprite* m_picture = nullptr;  // child drawing the planes
    PlaneSet m_sets[kRing];
    int m_nextSet = 0;
    EventListenerTouchOneByOne* m_touch = nullptr;
    double m_clock = 0, m_shownPts = -1;
    int m_framesShown = 0;
    int m_videoW = 0, m_videoH = 0;

    // Decoder thread and what it hands over (under m_mutex).
    std::thread m_decoder;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Frame> m_frames;
    bool m_quit = false, m_eof = false, m_failed = false;
    std::atomic<int> m_fitW{0}, m_fitH{0};  // the picture's largest shown size in pixels
    std::atomic<int> m_maxTexture{2048};    // the GL's largest texture side (ES 2's least)
};

}  // namespace engine
