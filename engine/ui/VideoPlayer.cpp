// VideoPlayer: FFmpeg demuxing and decoding on a worker thread, frames handed over in a short
// queue, texture updates and events on the main thread.
//
// [SECTION] creation and source
// [SECTION] playback control
// [SECTION] decoder thread
// [SECTION] main-thread frame step
#include "ui/VideoPlayer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "2d/Sprite.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListener.h"
#include "base/Log.h"
#include "base/Touch.h"
#include "platform/FileUtils.h"
#include "platform/GLView.h"
#include "renderer/Texture2D.h"

namespace engine {

namespace {
constexpr size_t kQueuedFrames = 6;  // converted frames kept ahead of the display
constexpr size_t kRawFrames = 3;     // decoded pictures waiting for conversion
constexpr int kMaxSide = 4096;
constexpr auto kStarveWait = std::chrono::milliseconds(200);  // longest wait for a late frame
constexpr const char* kProtocols = "file,http,https,tcp,tls,crypto";

// A movie held in memory (read through the packs), served to FFmpeg's reader.
struct MemoryReader {
    const std::vector<uint8_t>* data;
    size_t pos = 0;
};
int memRead(void* opaque, uint8_t* buf, int size) {
    auto* r = static_cast<MemoryReader*>(opaque);
    size_t left = r->data->size() - r->pos;
    if (left == 0) return AVERROR_EOF;
    size_t n = std::min(left, static_cast<size_t>(size));
    std::memcpy(buf, r->data->data() + r->pos, n);
    r->pos += n;
    return static_cast<int>(n);
}
int64_t memSeek(void* opaque, int64_t offset, int whence) {
    auto* r = static_cast<MemoryReader*>(opaque);
    int64_t size = static_cast<int64_t>(r->data->size());
    if (whence == AVSEEK_SIZE) return size;
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = static_cast<int64_t>(r->pos);
            break;
        case SEEK_END:
            base = size;
            break;
        default:
            return -1;
    }
    int64_t to = base + offset;
    if (to < 0 || to > size) return -1;
    r->pos = static_cast<size_t>(to);
    return to;
}

std::string avError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, buf, sizeof buf);
    return buf;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] creation and source

VideoPlayer* VideoPlayer::create() {
    auto* p = new VideoPlayer();
    if (p->init()) {
        p->autorelease();
        return p;
    }
    delete p;
    return nullptr;
}

VideoPlayer::VideoPlayer() = default;

VideoPlayer::~VideoPlayer() {
    stopDecoder();
    if (m_touch && m_eventDispatcher) m_eventDispatcher->removeEventListener(m_touch);
    safeRelease(m_touch);
    for (Texture2D*& t : m_textures) safeRelease(t);
}

bool VideoPlayer::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    static bool s_quiet = (av_log_set_level(AV_LOG_FATAL), true);  // failures are logged by us
    (void)s_quiet;
    m_picture = Sprite::create();
    if (!m_picture) return false;
    m_picture->setVisible(false);
    addChild(m_picture);

    m_touch = EventListenerTouchOneByOne::create();
    m_touch->retain();
    m_touch->setSwallowTouches(true);
    m_touch->onTouchBegan = [this](Touch* t, Event*) {
        if (m_state == State::IDLE || !isVisible()) return false;
        Vec2 p = convertToNodeSpace(t->getLocation());
        const Size& s = getContentSize();
        if (p.x < 0 || p.y < 0 || p.x > s.width || p.y > s.height) return false;
        emit(EventType::TOUCHED);
        return true;
    };
    return true;
}

void VideoPlayer::onEnter() {
    Node::onEnter();
    if (m_eventDispatcher && m_touch) m_eventDispatcher->addEventListenerWithSceneGraphPriority(m_touch, this);
    scheduleUpdate();
}

void VideoPlayer::onExit() {
    if (m_eventDispatcher && m_touch) m_eventDispatcher->removeEventListener(m_touch);
    unscheduleUpdate();
    Node::onExit();
}

void VideoPlayer::setFileName(const std::string& path) {
    stop();
    m_fileName = path;
    m_url.clear();
    m_sourceIsUrl = false;
}

void VideoPlayer::setURL(const std::string& url) {
    stop();
    m_url = url;
    m_fileName.clear();
    m_sourceIsUrl = true;
}

void VideoPlayer::setContentSize(const Size& size) {
    Node::setContentSize(size);
    updateFitSize();
    layoutPicture();
}

void VideoPlayer::updateFitSize() {
    float sx = 1, sy = 1;
    if (Director::hasInstance())
        if (GLView* v = Director::getInstance()->getOpenGLView()) {
            sx = v->getScaleX();
            sy = v->getScaleY();
        }
    m_fitW = static_cast<int>(getContentSize().width * sx);
    m_fitH = static_cast<int>(getContentSize().height * sy);
}

void VideoPlayer::layoutPicture() {
    if (!m_picture || m_videoW <= 0 || m_videoH <= 0) return;
    const Size& s = getContentSize();
    float scale = std::min(s.width / m_videoW, s.height / m_videoH);
    if (!(scale > 0)) scale = 1;
    m_picture->setScale(scale);
    m_picture->setPosition(Vec2(s.width * 0.5f, s.height * 0.5f));
}

void VideoPlayer::emit(EventType e) {
    if (!m_callback) return;
    retain();  // a callback may remove the widget
    EventCallback cb = m_callback;
    cb(this, e);
    release();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] playback control

void VideoPlayer::play() {
    if (m_state == State::PAUSED) {
        resume();
        return;
    }
    if (m_state == State::PLAYING) stop();
    if (m_fileName.empty() && m_url.empty()) return;
    m_clock = 0;
    m_shownPts = -1;
    m_framesShown = 0;
    m_state = State::PLAYING;
    startDecoder();
    emit(EventType::PLAYING);
}

void VideoPlayer::stop() {
    if (m_state == State::IDLE) return;
    stopDecoder();
    m_state = State::IDLE;
    if (m_picture) m_picture->setVisible(false);
    emit(EventType::STOPPED);
}

void VideoPlayer::pause() {
    if (m_state != State::PLAYING) return;
    m_state = State::PAUSED;
    emit(EventType::PAUSED);
}

void VideoPlayer::resume() {
    if (m_state != State::PAUSED) return;
    m_state = State::PLAYING;
    emit(EventType::PLAYING);
}

void VideoPlayer::startDecoder() {
    stopDecoder();
    std::vector<uint8_t> memory;
    std::string source = m_sourceIsUrl ? m_url : m_fileName;
    if (!m_sourceIsUrl) {
        // A file on disk goes to FFmpeg by path; one inside a pack is read whole first.
        FileUtils* fu = FileUtils::getInstance();
        std::string full = fu->fullPathForFilename(m_fileName);
        if (!full.empty() && fu->getFileSize(full) >= 0 && fu->isAbsolutePath(full)) {
            source = full;
        } else {
            memory = fu->getDataFromFile(m_fileName);
            source.clear();
            if (memory.empty()) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_failed = m_eof = true;
                log("VideoPlayer: cannot open %s", m_fileName.c_str());
                return;
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = m_eof = m_failed = m_decodeDone = false;
        m_frames.clear();
    }
    m_decoder = std::thread(&VideoPlayer::decodeLoop, this, source, m_sourceIsUrl, std::move(memory));
    m_converter = std::thread(&VideoPlayer::convertLoop, this);
}

void VideoPlayer::stopDecoder() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_cv.notify_all();
    if (m_decoder.joinable()) m_decoder.join();
    if (m_converter.joinable()) m_converter.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& raw : m_raw) av_frame_free(&raw.first);
    m_raw.clear();
    m_frames.clear();
    m_quit = false;
    m_eof = m_failed = m_decodeDone = false;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] decoder thread

void VideoPlayer::decodeLoop(std::string source, bool isUrl, std::vector<uint8_t> memory) {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVIOContext* avio = nullptr;
    MemoryReader reader{&memory};
    bool ok = false;
    int stream = -1;
    double timeBase = 0;
    const char* what = isUrl ? "URL" : "file";

    auto fail = [&](const char* stage, int code) {
        log("VideoPlayer: %s %s: %s", stage, what, code ? avError(code).c_str() : "no video stream");
    };

    do {
        if (!pkt || !frame) break;
        fmt = avformat_alloc_context();
        if (!fmt) break;
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "protocol_whitelist", kProtocols, 0);
        if (!memory.empty()) {
            const int bufSize = 64 * 1024;
            auto* buf = static_cast<unsigned char*>(av_malloc(bufSize));
            avio = buf ? avio_alloc_context(buf, bufSize, 0, &reader, memRead, nullptr, memSeek) : nullptr;
            if (!avio) {
                av_free(buf);
                av_dict_free(&opts);
                break;
            }
            fmt->pb = avio;
            fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
        }
        if (isUrl) av_dict_set(&opts, "rw_timeout", "10000000", 0);  // 10 s without data ends it
        int rc = avformat_open_input(&fmt, memory.empty() ? source.c_str() : nullptr, nullptr, &opts);
        av_dict_free(&opts);
        if (rc < 0) {
            fmt = nullptr;  // freed by the failed open
            fail("cannot open", rc);
            break;
        }
        if ((rc = avformat_find_stream_info(fmt, nullptr)) < 0) {
            fail("no stream information in", rc);
            break;
        }
        const AVCodec* codec = nullptr;
        stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (stream < 0 || !codec) {
            fail("no video in", 0);
            break;
        }
        AVStream* st = fmt->streams[stream];
        timeBase = av_q2d(st->time_base);
        dec = avcodec_alloc_context3(codec);
        if (!dec) break;
        if ((rc = avcodec_parameters_to_context(dec, st->codecpar)) < 0) {
            fail("bad codec parameters in", rc);
            break;
        }
        dec->thread_count = 2;
        if ((rc = avcodec_open2(dec, codec, nullptr)) < 0) {
            fail("cannot decode", rc);
            break;
        }
        if (dec->width <= 0 || dec->height <= 0 || dec->width > kMaxSide || dec->height > kMaxSide) {
            log("VideoPlayer: unsupported picture size %dx%d", dec->width, dec->height);
            break;
        }
        ok = true;
    } while (false);

    // Decoded pictures go to the converter thread as references; it turns them into RGBA.
    auto push = [&](AVFrame* f) -> bool {
        if (f->width != dec->width || f->height != dec->height) return true;  // mid-stream size change: skip
        int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        double pts = ts == AV_NOPTS_VALUE ? 0 : ts * timeBase;
        AVFrame* copy = av_frame_clone(f);
        if (!copy) return false;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return m_quit || m_raw.size() < kRawFrames; });
        if (m_quit) {
            av_frame_free(&copy);
            return false;
        }
        m_raw.emplace_back(copy, pts);
        m_cv.notify_all();
        return true;
    };

    bool running = ok;
    bool decodeError = false;
    while (running) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_quit) break;
        }
        int rc = av_read_frame(fmt, pkt);
        if (rc < 0) {
            avcodec_send_packet(dec, nullptr);  // drain
            while (avcodec_receive_frame(dec, frame) == 0) {
                if (!push(frame)) {
                    running = false;
                    break;
                }
                av_frame_unref(frame);
            }
            if (rc != AVERROR_EOF && running) {
                fail("read error in", rc);
                decodeError = true;
            }
            break;
        }
        if (pkt->stream_index == stream) {
            rc = avcodec_send_packet(dec, pkt);
            if (rc < 0 && rc != AVERROR(EAGAIN)) {
                fail("decode error in", rc);
                decodeError = true;
                av_packet_unref(pkt);
                break;
            }
            while (avcodec_receive_frame(dec, frame) == 0) {
                if (!push(frame)) {
                    running = false;
                    break;
                }
                av_frame_unref(frame);
            }
        }
        av_packet_unref(pkt);
    }

    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_decodeDone = true;
        if (!ok || decodeError) m_failed = true;
    }
    m_cv.notify_all();

    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    if (avio) {
        av_freep(&avio->buffer);
        avio_context_free(&avio);
    }
}

// Converts decoded pictures to RGBA frames for the main thread; ends the movie (m_eof) once the
// decoder is done and every picture it made has been converted.
void VideoPlayer::convertLoop() {
    SwsContext* sws = nullptr;
    // swscale writes with aligned vector stores (NEON's trap on ARM when the rows are only
    // malloc-aligned), so it converts into this av_malloc'd scratch, rows 64-byte aligned.
    uint8_t* scratch = nullptr;
    size_t scratchSize = 0;
    for (;;) {
        std::pair<AVFrame*, double> raw{nullptr, 0};
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cv.wait(lock, [&] { return m_quit || !m_raw.empty() || m_decodeDone; });
            if (m_quit) break;
            if (m_raw.empty()) {
                m_eof = true;
                m_cv.notify_all();
                break;
            }
            raw = m_raw.front();
            m_raw.pop_front();
            m_cv.notify_all();
        }
        AVFrame* f = raw.first;
        Frame out;
        out.pts = raw.second;
        // A picture larger than it is shown is scaled down here: fewer pixels to upload.
        int w = f->width, h = f->height;
        int maxW = m_fitW.load(), maxH = m_fitH.load();
        if (maxW > 0 && maxH > 0 && (w > maxW || h > maxH)) {
            double k = std::min(static_cast<double>(maxW) / w, static_cast<double>(maxH) / h);
            w = std::max(2, static_cast<int>(w * k) & ~1);
            h = std::max(2, static_cast<int>(h * k) & ~1);
        }
        out.rgba.resize(static_cast<size_t>(w) * h * 4);
        sws = sws_getCachedContext(sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), w, h,
                                   AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        bool converted = sws != nullptr;
        const int stride = FFALIGN(w * 4, 64);
        if (converted && scratchSize < static_cast<size_t>(stride) * h) {
            av_free(scratch);
            scratchSize = static_cast<size_t>(stride) * h;
            scratch = static_cast<uint8_t*>(av_malloc(scratchSize));
            if (!scratch) scratchSize = 0;
        }
        converted = converted && scratch;
        if (converted) {
            uint8_t* dst[4] = {scratch, nullptr, nullptr, nullptr};
            int dstStride[4] = {stride, 0, 0, 0};
            sws_scale(sws, f->data, f->linesize, 0, f->height, dst, dstStride);
            for (int y = 0; y < h; ++y)
                std::memcpy(out.rgba.data() + static_cast<size_t>(y) * w * 4, scratch + static_cast<size_t>(y) * stride,
                            static_cast<size_t>(w) * 4);
        }
        av_frame_free(&f);
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!converted) {
            m_failed = true;
            continue;
        }
        m_cv.wait(lock, [&] { return m_quit || m_frames.size() < kQueuedFrames; });
        if (m_quit) break;
        out.width = w;
        out.height = h;
        m_frames.push_back(std::move(out));
        m_cv.notify_all();
    }
    sws_freeContext(sws);
    av_free(scratch);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] main-thread frame step

// The oldest queued frame without taking it, waiting a short while for the decoder when the queue
// is empty. False when there is none (end of the movie, or the decoder is late).
bool VideoPlayer::peekFrame(double& pts) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_frames.empty() && !m_eof) m_cv.wait_for(lock, kStarveWait, [&] { return !m_frames.empty() || m_eof; });
    if (m_frames.empty()) return false;
    pts = m_frames.front().pts;
    return true;
}

void VideoPlayer::popFrame(Frame& out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    out = std::move(m_frames.front());
    m_frames.pop_front();
    m_cv.notify_all();
}

void VideoPlayer::showFrame(Frame& f) {
    int w = f.width, h = f.height;
    if (w <= 0 || h <= 0 || f.rgba.size() != static_cast<size_t>(w) * h * 4) return;
    // Two textures take turns: a frame is written into the one the last draw did not read, so
    // the upload never waits for the renderer to finish with it.
    if (!m_textures[0] || m_videoW != w || m_videoH != h) {
        for (Texture2D*& slot : m_textures) {
            auto* t = new Texture2D();
            if (!t->initWithData(f.rgba.data(), f.rgba.size(), Texture2D::PixelFormat::RGBA8888, w, h, Size(w, h),
                                 Texture2D::PixelFormat::RGBA8888)) {
                t->release();
                return;
            }
            t->setTextureKind(10);
            safeRelease(slot);
            slot = t;
        }
        m_videoW = w;
        m_videoH = h;
        m_current = 0;
        m_picture->setTexture(m_textures[0]);
        m_picture->setTextureRect(Rect(0, 0, static_cast<float>(w), static_cast<float>(h)));
        layoutPicture();
    } else {
        m_current ^= 1;
        m_textures[m_current]->updateWithData(f.rgba.data(), w, h);
        m_picture->setTexture(m_textures[m_current]);
    }
    m_picture->setVisible(true);
    m_shownPts = f.pts;
    ++m_framesShown;
}

void VideoPlayer::update(float dt) {
    if (m_state != State::PLAYING) return;
    bool failed, eof;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        failed = m_failed && m_eof && m_frames.empty();
        eof = m_eof && m_frames.empty();
    }
    if (failed) {
        stopDecoder();
        m_state = State::IDLE;
        if (m_picture) m_picture->setVisible(false);
        emit(EventType::ERROR);
        return;
    }
    if (eof) {
        stopDecoder();
        m_state = State::COMPLETED;
        emit(EventType::COMPLETED);
        return;
    }
    // The first frame shows at once and starts the clock; after that the newest frame the clock
    // has reached is shown and older ones are dropped. Knowing which is the newest needs a look at
    // the frame after it, so a late decoder is waited for (briefly) rather than skipped.
    if (m_framesShown > 0) m_clock += dt > 0 ? dt : 0;
    Frame due;
    bool haveDue = false;
    double pts = 0;
    while (peekFrame(pts)) {
        if (m_framesShown == 0 && !haveDue) {
            m_clock = pts;
        } else if (pts > m_clock) {
            break;
        }
        popFrame(due);
        haveDue = true;
    }
    if (haveDue) showFrame(due);
}

}  // namespace engine
