// VideoPlayer: FFmpeg demuxing and decoding on a worker thread, pictures handed over in a short
// queue, plane uploads, the YUV shader and events on the main thread.
//
// [SECTION] the picture: planes drawn through the YUV shader
// [SECTION] creation and source
// [SECTION] playback control
// [SECTION] decoder thread
// [SECTION] main-thread frame step
#include "ui/VideoPlayer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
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
#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"
#include "renderer/RenderCommand.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"

namespace engine {

namespace {
constexpr size_t kQueuedFrames = 6;  // decoded pictures kept ahead of the display
constexpr int kMaxSide = 4096;
constexpr int kRowAlign = 64;  // rows of converted pictures: swscale's NEON stores trap on less
constexpr auto kStarveWait = std::chrono::milliseconds(200);  // longest wait for a late frame
constexpr const char* kProtocols = "file,http,https,tcp,tls,crypto";

// A movie held in memory (read through the packs), served to FFmpeg's reader.
struct MemoryReader {
    // Borrowed, not owned: the vector must outlive the FFmpeg contexts that read through it.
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
// [SECTION] the picture: planes drawn through the YUV shader

namespace {
constexpr const char* kYuvProgram = "VideoYUV420";

const char* kYuvVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
uniform mat4 u_PMatrix;
varying lowp vec4 v_fragmentColor;
varying highp vec2 v_texCoord;
void main() {
    gl_Position = u_PMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
})";

// The planes' textures are as wide as their rows (padding included), so each plane's coordinates
// are scaled from the luma's and clamped inside the picture. BT.601, as swscale converted.
const char* kYuvFrag = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
varying lowp vec4 v_fragmentColor;
varying highp vec2 v_texCoord;
uniform sampler2D u_texture;
uniform sampler2D u_textureU;
uniform sampler2D u_textureV;
uniform vec4 u_lumaMax;
uniform vec4 u_chroma;
uniform vec4 u_range;
void main() {
    vec2 tc = min(v_texCoord * u_chroma.xy, u_chroma.zw);
    float y = texture2D(u_texture, min(v_texCoord, u_lumaMax.xy)).r;
    float u = texture2D(u_textureU, tc).r - 0.5;
    float v = texture2D(u_textureV, tc).r - 0.5;
    y = (y - u_range.x) * u_range.y;
    u *= u_range.z;
    v *= u_range.z;
    vec3 rgb = vec3(y + 1.402 * v, y - 0.344136 * u - 0.714136 * v, y + 1.772 * u);
    gl_FragColor = vec4(clamp(rgb, 0.0, 1.0), 1.0) * v_fragmentColor;
})";

GLProgram* yuvProgram() {
    GLProgramCache* cache = GLProgramCache::getInstance();
    if (GLProgram* p = cache->getGLProgram(kYuvProgram)) return p;
    GLProgram* p = GLProgram::createWithByteArrays(kYuvVert, kYuvFrag);
    if (!p) return nullptr;
    cache->addGLProgram(p, kYuvProgram);  // the cache relinks it after a context loss
    return p;
}

// The widget's picture: a sprite over the luma texture whose draw binds the chroma textures too.
class VideoPicture : public Sprite {
public:
    static VideoPicture* create() {
        auto* p = new VideoPicture();
        if (p->init()) {
            p->autorelease();
            return p;
        }
        delete p;
        return nullptr;
    }
    // Planes of a w x h picture; the textures stay retained by the widget's ring.
    void setPlanes(Texture2D* const planes[3], const int widths[3], const int heights[3], int w, int h,
                   bool fullRange) {
        setTexture(planes[0]);
        if (m_rect.size.width != w || m_rect.size.height != h || m_rect.origin.x != 0 || m_rect.origin.y != 0)
            setTextureRect(Rect(0, 0, static_cast<float>(w), static_cast<float>(h)));
        m_u = planes[1];
        m_v = planes[2];
        const float cw = static_cast<float>((w + 1) / 2), ch = static_cast<float>((h + 1) / 2);
        m_lumaMax[0] = (w - 0.5f) / widths[0];
        m_lumaMax[1] = (h - 0.5f) / heights[0];
        m_chroma[0] = static_cast<float>(widths[0]) / (2.0f * widths[1]);
        m_chroma[1] = static_cast<float>(heights[0]) / (2.0f * ch);
        m_chroma[2] = (cw - 0.5f) / widths[1];
        m_chroma[3] = (ch - 0.5f) / heights[1];
        // Limited range: luma 16..235, chroma 16..240 of 255.
        m_range[0] = fullRange ? 0.0f : 16.0f / 255;
        m_range[1] = fullRange ? 1.0f : 255.0f / 219;
        m_range[2] = fullRange ? 1.0f : 255.0f / 224;
    }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override {
        if (!renderer || !m_texture || !m_texture->getName() || !m_u || !m_v) return;
        GLProgram* prog = yuvProgram();
        if (!prog) return;
        bool is3D = m_force3DQueue || (flags & FLAGS_RENDER_AS_3D);
        if (!is3D && !renderer->isCapturing()) {
            m_insideBounds = isInsideBounds(transform);
            if (!m_insideBounds) return;
        }
        uint32_t f = flags | (is3D ? static_cast<uint32_t>(FLAGS_RENDER_AS_3D) : 0u);
        // The picture is opaque: unless faded, it replaces what lies under it (no blending work).
        const BlendFunc& blend = getDisplayedOpacity() == 255 ? BlendFunc::DISABLE : m_blendFunc;
        QuadCommand* cmd = renderer->commandFor(&m_yuvCommand, this);
        cmd->init(m_globalZOrder, m_texture->getName(), prog, blend, &m_quad, 1, transform, f);
        GLuint u = m_u->getName(), v = m_v->getName();
        float lx = m_lumaMax[0], ly = m_lumaMax[1], range0 = m_range[0], range1 = m_range[1], range2 = m_range[2];
        float c0 = m_chroma[0], c1 = m_chroma[1], c2 = m_chroma[2], c3 = m_chroma[3];
        cmd->setBeforeDraw([=] {
            gl::bindTexture2DN(1, u);
            gl::bindTexture2DN(2, v);
            prog->setUniformLocationWith1i(prog->getUniformLocation("u_textureU"), 1);
            prog->setUniformLocationWith1i(prog->getUniformLocation("u_textureV"), 2);
            prog->setUniformLocationWith4f(prog->getUniformLocation("u_lumaMax"), lx, ly, 0, 0);
            prog->setUniformLocationWith4f(prog->getUniformLocation("u_chroma"), c0, c1, c2, c3);
            prog->setUniformLocationWith4f(prog->getUniformLocation("u_range"), range0, range1, range2, 0);
        });
        renderer->addCommand(cmd);
    }

private:
    Texture2D *m_u = nullptr, *m_v = nullptr;  // weak: the widget's ring holds them
    float m_lumaMax[2] = {1, 1}, m_chroma[4] = {0.5f, 0.5f, 1, 1}, m_range[3] = {0, 1, 1};
    QuadCommand m_yuvCommand;
};
}  // namespace

void VideoPlayer::FrameFree::operator()(AVFrame* f) const { av_frame_free(&f); }

// ---------------------------------------------------------------------------------------------
// [SECTION] creation and source

VideoPlayer* VideoPlayer::create() {
    auto* p = new VideoPlayer();
    if (p->init()) {
        // The creation reference goes to the autorelease pool, so the caller must add the player
        // to a parent or retain it.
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
    for (PlaneSet& set : m_sets)
        for (Texture2D*& t : set.planes) safeRelease(t);
}

bool VideoPlayer::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    static bool s_quiet = (av_log_set_level(AV_LOG_FATAL), true);  // failures are logged by us
    (void)s_quiet;
    m_picture = VideoPicture::create();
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

// Touches and updates are active only while the node is on a running scene. Off it the movie clock
// stands still, and the worker threads block once their queues are full.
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

// The old movie is stopped before the source changes, so a STOPPED event can come out of this
// call. Playback of the new source needs its own play().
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

// Converts the widget's size to screen pixels for the converter thread: 480 x 270 at a view scale
// of 2 gives 960 x 540. Without a view the scale is 1.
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
    // The smaller ratio fits the whole picture inside and keeps its shape. An 800 x 400 picture in
    // a 400 x 300 widget gets min(0.5, 0.75) = 0.5 and shows as 400 x 200, centred.
    float scale = std::min(s.width / m_videoW, s.height / m_videoH);
    // Written as a negation so that NaN is caught along with zero. A widget without a size shows
    // the picture at its own pixel size.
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
        resumePlayback();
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

// Also applies to a completed movie, whose last picture stays visible until this hides it.
void VideoPlayer::stop() {
    if (m_state == State::IDLE) return;
    stopDecoder();
    m_state = State::IDLE;
    if (m_picture) m_picture->setVisible(false);
    emit(EventType::STOPPED);
}

void VideoPlayer::pausePlayback() {
    if (m_state != State::PLAYING) return;
    m_state = State::PAUSED;
    emit(EventType::PAUSED);
}

void VideoPlayer::resumePlayback() {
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
        m_quit = m_eof = m_failed = false;
        m_frames.clear();
    }
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    if (maxTexture > 0) m_maxTexture = maxTexture;
    m_decoder = std::thread(&VideoPlayer::decodeLoop, this, source, m_sourceIsUrl, std::move(memory));
}

void VideoPlayer::stopDecoder() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_cv.notify_all();
    if (m_decoder.joinable()) m_decoder.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frames.clear();
    m_quit = false;
    m_eof = m_failed = false;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] decoder thread

// What the decoder thread holds open for one movie; freed whatever stage it reached.
struct VideoPlayer::DecodeSession {
    explicit DecodeSession(const std::vector<uint8_t>& memory, bool isUrl) : reader{&memory}, isUrl(isUrl) {}
    ~DecodeSession() {
        av_frame_free(&frame);
        av_frame_free(&converted);
        av_packet_free(&pkt);
        avcodec_free_context(&dec);
        avformat_close_input(&fmt);
        if (avio) {
            av_freep(&avio->buffer);
            avio_context_free(&avio);
        }
        sws_freeContext(sws);
        av_buffer_pool_uninit(&pool);  // buffers still queued are freed when the display lets go
    }
    void fail(const char* stage, int code) const {
        log("VideoPlayer: %s %s: %s", stage, isUrl ? "URL" : "file", code ? avError(code).c_str() : "no video stream");
    }
    bool open(const std::string& source);
    bool openDecoder();
    AVFrame* toYuv420(AVFrame* f, int maxSide, int fitW, int fitH);

    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    AVIOContext* avio = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame *frame = nullptr, *converted = nullptr;
    MemoryReader reader;
    bool isUrl;
    int stream = -1;
    double timeBase = 0;
    // Pictures of other formats (or too large) converted to YUV 4:2:0 in reused aligned buffers.
    SwsContext* sws = nullptr;
    AVBufferPool* pool = nullptr;
    size_t poolSize = 0;
};

// Demuxer: the file, the pack element held in memory, or the URL, probed.
bool VideoPlayer::DecodeSession::open(const std::string& source) {
    pkt = av_packet_alloc();
    frame = av_frame_alloc();
    fmt = avformat_alloc_context();
    if (!pkt || !frame || !fmt) return false;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", kProtocols, 0);
    const bool inMemory = !reader.data->empty();
    if (inMemory) {
        const int bufSize = 64 * 1024;
        auto* buf = static_cast<unsigned char*>(av_malloc(bufSize));
        avio = buf ? avio_alloc_context(buf, bufSize, 0, &reader, memRead, nullptr, memSeek) : nullptr;
        if (!avio) {
            av_free(buf);
            av_dict_free(&opts);
            return false;
        }
        fmt->pb = avio;
        fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    if (isUrl) av_dict_set(&opts, "rw_timeout", "10000000", 0);  // 10 s without data ends it
    int rc = avformat_open_input(&fmt, inMemory ? nullptr : source.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    if (rc < 0) {
        fmt = nullptr;  // freed by the failed open
        fail("cannot open", rc);
        return false;
    }
    if ((rc = avformat_find_stream_info(fmt, nullptr)) < 0) {
        fail("no stream information in", rc);
        return false;
    }
    return true;
}

// Decoder: the best video stream's codec, opened, with a picture size the widget accepts.
bool VideoPlayer::DecodeSession::openDecoder() {
    const AVCodec* codec = nullptr;
    stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) {
        fail("no video in", 0);
        return false;
    }
    AVStream* st = fmt->streams[stream];
    timeBase = av_q2d(st->time_base);
    dec = avcodec_alloc_context3(codec);
    if (!dec) return false;
    int rc = avcodec_parameters_to_context(dec, st->codecpar);
    if (rc < 0) {
        fail("bad codec parameters in", rc);
        return false;
    }
    dec->thread_count = 2;
    if ((rc = avcodec_open2(dec, codec, nullptr)) < 0) {
        fail("cannot decode", rc);
        return false;
    }
    if (dec->width <= 0 || dec->height <= 0 || dec->width > kMaxSide || dec->height > kMaxSide) {
        log("VideoPlayer: unsupported picture size %dx%d", dec->width, dec->height);
        return false;
    }
    return true;
}

namespace {
AVBufferRef* alignedBuffer(size_t size) {
    void* p = nullptr;
    if (posix_memalign(&p, kRowAlign, size) != 0) return nullptr;
    AVBufferRef* b = av_buffer_create(
        static_cast<uint8_t*>(p), size, [](void*, uint8_t* d) { std::free(d); }, nullptr, 0);
    if (!b) std::free(p);
    return b;
}

// Pictures the planes can take as they are: 4:2:0 planes, rows top to bottom, within a texture.
bool uploadable(const AVFrame* f, int maxSide) {
    if (f->format != AV_PIX_FMT_YUV420P && f->format != AV_PIX_FMT_YUVJ420P) return false;
    for (int i = 0; i < 3; ++i)
        if (f->linesize[i] <= 0 || f->linesize[i] > maxSide) return false;
    return f->height <= maxSide;
}
}  // namespace

// Another pixel format, or a picture larger than a texture: swscale makes YUV 4:2:0 of it (scaled
// down to the shown size when too large) in a buffer from the session's pool, reused frame after
// frame. A reference owned by `converted`; null when it cannot.
AVFrame* VideoPlayer::DecodeSession::toYuv420(AVFrame* f, int maxSide, int fitW, int fitH) {
    int w = f->width, h = f->height;
    const int limit = maxSide - kRowAlign;
    if (w > limit || h > limit) {
        int boxW = fitW > 0 ? std::min(fitW, limit) : limit, boxH = fitH > 0 ? std::min(fitH, limit) : limit;
        double k = std::min({1.0, static_cast<double>(boxW) / w, static_cast<double>(boxH) / h});
        w = std::max(2, static_cast<int>(w * k) & ~1);
        h = std::max(2, static_cast<int>(h * k) & ~1);
    }
    sws = sws_getCachedContext(sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), w, h,
                               AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) return nullptr;
    const int lumaLine = FFALIGN(w, kRowAlign), chromaLine = FFALIGN((w + 1) / 2, kRowAlign);
    const int chromaH = (h + 1) / 2;
    const size_t size = static_cast<size_t>(lumaLine) * h + 2 * static_cast<size_t>(chromaLine) * chromaH;
    if (size != poolSize) {
        av_buffer_pool_uninit(&pool);
        pool = av_buffer_pool_init(size, alignedBuffer);
        poolSize = pool ? size : 0;
    }
    if (!converted) converted = av_frame_alloc();
    if (!pool || !converted) return nullptr;
    av_frame_unref(converted);
    converted->buf[0] = av_buffer_pool_get(pool);
    if (!converted->buf[0]) return nullptr;
    converted->format = AV_PIX_FMT_YUV420P;
    converted->width = w;
    converted->height = h;
    converted->data[0] = converted->buf[0]->data;
    converted->data[1] = converted->data[0] + static_cast<size_t>(lumaLine) * h;
    converted->data[2] = converted->data[1] + static_cast<size_t>(chromaLine) * chromaH;
    converted->linesize[0] = lumaLine;
    converted->linesize[1] = converted->linesize[2] = chromaLine;
    sws_scale(sws, f->data, f->linesize, 0, f->height, converted->data, converted->linesize);
    return converted;
}

void VideoPlayer::decodeLoop(std::string source, bool isUrl, std::vector<uint8_t> memory) {
    bool failed = true;
    {
        DecodeSession s(memory, isUrl);
        if (s.open(source) && s.openDecoder()) failed = !decodePackets(s);
    }
    finishDecoding(failed);
}

// Every packet of the stream through the decoder, then the decoder drained. False on a read or
// decode error; a stop asked for ends it early and is no error.
bool VideoPlayer::decodePackets(DecodeSession& s) {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_quit) return true;
        }
        int rc = av_read_frame(s.fmt, s.pkt);
        if (rc < 0) {
            avcodec_send_packet(s.dec, nullptr);  // drain
            if (!receivePictures(s)) return true;
            if (rc != AVERROR_EOF) {
                s.fail("read error in", rc);
                return false;
            }
            return true;
        }
        if (s.pkt->stream_index == s.stream) {
            rc = avcodec_send_packet(s.dec, s.pkt);
            if (rc < 0 && rc != AVERROR(EAGAIN)) {
                s.fail("decode error in", rc);
                av_packet_unref(s.pkt);
                return false;
            }
            if (!receivePictures(s)) {
                av_packet_unref(s.pkt);
                return true;
            }
        }
        av_packet_unref(s.pkt);
    }
}

// The pictures the decoder has ready, queued. False once a stop was asked for.
bool VideoPlayer::receivePictures(DecodeSession& s) {
    while (avcodec_receive_frame(s.dec, s.frame) == 0) {
        bool go = queuePicture(s, s.frame);
        av_frame_unref(s.frame);
        if (!go) return false;
    }
    return true;
}

// A decoded picture goes to the display queue as a reference to the decoder's buffers (converted
// first when the planes cannot take it), waiting while the queue is full. False once a stop was
// asked for.
bool VideoPlayer::queuePicture(DecodeSession& s, AVFrame* f) {
    if (f->width != s.dec->width || f->height != s.dec->height) return true;  // mid-stream size change: skip
    int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    Frame out;
    out.pts = ts == AV_NOPTS_VALUE ? 0 : ts * s.timeBase;
    const int maxSide = m_maxTexture.load();
    AVFrame* pic = uploadable(f, maxSide) ? f : s.toYuv420(f, maxSide, m_fitW.load(), m_fitH.load());
    if (pic && pic != f) pic->color_range = AVCOL_RANGE_MPEG;  // what swscale writes
    if (pic) out.pic.reset(av_frame_clone(pic));
    if (pic != f && s.converted) av_frame_unref(s.converted);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!out.pic) {
        m_failed = true;  // shown as an error once the frames before it have played
        return true;
    }
    m_cv.wait(lock, [&] { return m_quit || m_frames.size() < kQueuedFrames; });
    if (m_quit) return false;
    m_frames.push_back(std::move(out));
    m_cv.notify_all();
    return true;
}

// The movie ends (m_eof) once every picture queued has been shown; a failure makes it an error.
void VideoPlayer::finishDecoding(bool failed) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_eof = true;
        if (failed) m_failed = true;
    }
    m_cv.notify_all();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] main-thread frame step

// The oldest queued frame without taking it, waiting a short while for the decoder when the queue
// is empty. False when there is none (end of the movie, or the decoder is late).
bool VideoPlayer::peekFrame(double& pts) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The end of the movie also ends the wait, so the last update is not held up for the full
    // time.
    if (m_frames.empty() && !m_eof) m_cv.wait_for(lock, kStarveWait, [&] { return !m_frames.empty() || m_eof; });
    if (m_frames.empty()) return false;
    pts = m_frames.front().pts;
    return true;
}

// The queue must not be empty. A successful peekFrame ensures that, since frames are taken out on
// the main thread alone. The notify wakes a converter waiting for room.
void VideoPlayer::popFrame(Frame& out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    out = std::move(m_frames.front());
    m_frames.pop_front();
    m_cv.notify_all();
}

// The picture's planes into one texture set: single-channel textures as wide as the rows, made
// without pixels and never keeping a copy (after a context loss the next frame fills them).
bool VideoPlayer::uploadPlanes(PlaneSet& set, const AVFrame* pic) {
    const int heights[3] = {pic->height, (pic->height + 1) / 2, (pic->height + 1) / 2};
    for (int i = 0; i < 3; ++i) {
        const int w = pic->linesize[i], h = heights[i];
        if (!set.planes[i] || set.widths[i] != w || set.heights[i] != h) {
            auto* t = new Texture2D();
            if (!t->initWithData(nullptr, 0, Texture2D::PixelFormat::RGBA8888, w, h, Size(w, h),
                                 Texture2D::PixelFormat::I8)) {
                t->release();
                return false;
            }
            t->setTextureKind(10);
            safeRelease(set.planes[i]);
            set.planes[i] = t;
            set.widths[i] = w;
            set.heights[i] = h;
        }
        if (!set.planes[i]->updateWithData(pic->data[i], w, h)) return false;
    }
    return true;
}

void VideoPlayer::showFrame(Frame& f) {
    const AVFrame* pic = f.pic.get();
    if (!pic || pic->width <= 0 || pic->height <= 0) return;
    // The ring: this frame's set was last drawn kRing frames ago, so its upload does not wait for
    // the renderer to finish the draws since.
    PlaneSet& set = m_sets[m_nextSet];
    m_nextSet = (m_nextSet + 1) % kRing;
    if (!uploadPlanes(set, pic)) return;
    const bool fullRange = pic->color_range == AVCOL_RANGE_JPEG || pic->format == AV_PIX_FMT_YUVJ420P;
    static_cast<VideoPicture*>(m_picture)->setPlanes(set.planes, set.widths, set.heights, pic->width, pic->height,
                                                     fullRange);
    if (m_videoW != pic->width || m_videoH != pic->height) {
        m_videoW = pic->width;
        m_videoH = pic->height;
        layoutPicture();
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
        // An error is held back until the queued frames have been taken. It is tested before the
        // plain end, because m_eof is set in both cases.
        failed = m_failed && m_eof && m_frames.empty();
        eof = m_eof && m_frames.empty();
    }
    if (failed) {
        stopDecoder();
        // The state is settled before the event goes out, so a callback can call play() straight
        // away. Nothing follows the event, since the callback may have removed the widget.
        m_state = State::IDLE;
        if (m_picture) m_picture->setVisible(false);
        emit(EventType::ERROR);
        return;
    }
    if (eof) {
        stopDecoder();
        // Unlike after an error, the last picture stays visible.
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
    // With the clock at 1.10 and frames at 1.04, 1.08 and 1.12 queued, the first two are taken,
    // 1.08 is shown and 1.12 stays for a later update.
    while (peekFrame(pts)) {
        if (m_framesShown == 0 && !haveDue) {
            // The clock starts at the first frame's own time, so a movie whose timestamps begin at
            // 1.4 does not wait 1.4 seconds.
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
