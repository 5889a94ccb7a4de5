// StatsDisplay: the director's statistics overlay (frame rate, draw calls, vertices) in the
// bottom-left corner, drawn with a small built-in 5x7 pixel font so that it needs no font file.
#pragma once

namespace engine {

class StatsDisplay {
public:
    static void draw(float fps, int drawCalls, int vertices);
    static void reset();  // context lost: the font texture is made again on next use
};

}  // namespace engine
