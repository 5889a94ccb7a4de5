// Video playback cost: frames per second of the video widget decoding, uploading and drawing
// (YUV to RGB in the shader) a 1280 x 720 H.264 movie (FFmpeg's moving test pattern with grain, 5 s at 30
// frames a second, made with the ffmpeg tool on first run) over a 960 x 640 view, against FFmpeg
// decoding the same file alone (no conversion, no drawing) in the same run. Both sides time the
// same span: from opening the file (probing it and starting the decoder included) to the last
// frame. Goal: at least 0.8 of FFmpeg's rate.
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "2d/Scene.h"
#include "BenchTimer.h"
#include "base/Log.h"
#include "platform/GLViewImpl.h"
#include "renderer/GLCommon.h"
#include "renderer/RenderSystem.h"
#include "ui/VideoPlayer.h"

using namespace engine;

namespace {
// Frames per second of a plain decode of every video frame, the file's opening included.
double ffmpegDecodeRate(const char* path, int& frames) {
    benchtimer::Stopwatch watch;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path, nullptr, nullptr) < 0) return 0;
    avformat_find_stream_info(fmt, nullptr);
    const AVCodec* codec = nullptr;
    int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar);
    dec->thread_count = 2;  // as the widget's decoder
    avcodec_open2(dec, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    frames = 0;
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == stream && avcodec_send_packet(dec, pkt) == 0)
            while (avcodec_receive_frame(dec, f) == 0) ++frames;
        av_packet_unref(pkt);
    }
    avcodec_send_packet(dec, nullptr);
    while (avcodec_receive_frame(dec, f) == 0) ++frames;
    double s = watch.seconds();
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return frames / s;
}

// Frames per second of the widget playing the whole movie, one drawn frame per movie frame, from
// the moment it is given the file.
double widgetRate(const char* path, int& shown) {
    Scene* scene = Scene::create();
    scene->retain();
    VideoPlayer* p = VideoPlayer::create();
    p->setContentSize(Size(960, 640));
    p->setPosition(480, 320);
    scene->addChild(p);
    benchtimer::Stopwatch watch;
    p->setFileName(path);
    p->play();
    while (p->isPlaying()) {
        p->update(1.0f / 30);
        RenderSystem::getInstance()->renderScene(scene);
    }
    glFinish();
    double s = watch.seconds();
    shown = p->getFramesShown();
    scene->release();
    return shown / s;
}
}  // namespace

int main() {
    setLogToStderr(false);
    struct stat st;
    if (stat(LIBGAME_BENCH_MOVIE, &st) != 0 &&
        std::system("ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                    "'testsrc2=size=1280x720:rate=30:duration=5,noise=alls=8:allf=t' -c:v libx264 -preset veryfast "
                    "-crf 23 -pix_fmt yuv420p '" LIBGAME_BENCH_MOVIE "'") != 0) {
        std::fprintf(stderr, "video_bench: cannot make the movie with ffmpeg\n");
        return 1;
    }
    GLViewImpl* view = GLViewImpl::create("video_bench", 960, 640);
    if (!view) {
        std::fprintf(stderr, "video_bench: no GL context\n");
        return 1;
    }
    double best = 0, bestBase = 0;
    int frames = 0, shown = 0;
    for (int round = 0; round < 3; ++round) {  // alternate, keep the best of each
        double b = ffmpegDecodeRate(LIBGAME_BENCH_MOVIE, frames);
        double w = widgetRate(LIBGAME_BENCH_MOVIE, shown);
        if (b > bestBase) bestBase = b;
        if (w > best) best = w;
    }
    std::printf("movie: %d frames of 1280x720 H.264; the widget showed %d\n", frames, shown);
    std::printf("%-34s %8.1f frames/s\n", "FFmpeg decode alone", bestBase);
    std::printf("%-34s %8.1f frames/s   ratio %.2f (goal >= 0.8)\n", "widget decode, upload and draw", best,
                bestBase > 0 ? best / bestBase : 0);
    return 0;
}
