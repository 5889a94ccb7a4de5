// GifDecoder: a GIF file (GIF87a or GIF89a) decoded into one whole-screen RGBA image per frame,
// with each frame's delay and disposal method. GifFrame holds one such image.
//
//   GifDecoder d;
//   bool complete = d.initWithPath("fx/flame.gif");   // pack-aware read; false: damaged or not a GIF
//   for (int i = 0; i < d.TotalFrames(); ++i) { GifFrame* f = d.getFrameByIndex(i); ... }
//   IsGifImage(bytes, len);                            // "GIF87a" / "GIF89a"
//
// Decoding is giflib's (LZW, colour tables, interlacing); the composition of the frames is ours
// and follows GIF89a: the previous frame's disposal method decides what the next frame starts
// from (1 and 0: the previous picture; 2: that with the previous frame's rectangle cleared to
// transparent black when the new frame has transparency, else to the background colour; 3: the
// picture from before the previous frame was drawn), and a frame's transparent pixels let the
// picture beneath show. Frames are clipped to the screen. Image data whose end code comes before
// the last pixel leaves the pixels not reached at index 0 (that is not damage).
//
// Damaged input never over-reads or crashes: decoding stops with a log line and false, and the
// frames finished before the fault stay available. Refused outright: a zero-size screen, a screen
// above kMaxScreenPixels, and images whose frames together would pass kMaxTotalBytes.
//
// Limits: one decoding per object (a second init replaces the frames). Dependencies: giflib,
// engine Image and FileUtils.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Ref.h"

namespace engine {
class Image;
}

class GifFrame : public engine::Ref {
public:
    GifFrame(engine::Image* image, int delay, int disposal);  // takes the image's reference
    ~GifFrame() override;
    engine::Image* getImage() const { return m_image; }  // the whole screen, RGBA, straight alpha
    int getDelay() const { return m_delay; }             // hundredths of a second (0: none given)
    int getDisposal() const { return m_disposal; }       // 0-7 from the graphic control extension

private:
    engine::Image* m_image;
    int m_delay;
    int m_disposal;
};

class GifDecoder {
public:
    static constexpr size_t kMaxScreenPixels = 4096 * 4096;
    static constexpr size_t kMaxTotalBytes = 256u << 20;  // all frames' RGBA together

    GifDecoder() = default;
    ~GifDecoder();
    GifDecoder(const GifDecoder&) = delete;
    GifDecoder& operator=(const GifDecoder&) = delete;

    // True when the file is a GIF that was read to its trailer.
    bool initWithPath(const std::string& path);
    bool initWithData(const unsigned char* data, size_t len);

    int TotalFrames() const { return (int)m_frames.size(); }
    GifFrame* getFrameByIndex(int i) const;  // null outside 0 .. count - 1
    int getScreenWidth() const { return m_width; }
    int getScreenHeight() const { return m_height; }

private:
    void clear();
    std::vector<GifFrame*> m_frames;  // retained
    int m_width = 0, m_height = 0;
};

// True when the bytes begin with "GIF87a" or "GIF89a".
bool IsGifImage(const unsigned char* data, size_t len);
