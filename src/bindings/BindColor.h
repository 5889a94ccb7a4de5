// BindColor: colour and blend-function conversions shared by the drawing, label and effect
// bindings (scripts pass colours as 0-255 bytes and blend functions as two GL constants).
#pragma once
#include <tuple>

#include "base/Geometry.h"
#include "renderer/GLCommon.h"

namespace bindcolor {

inline std::tuple<unsigned, unsigned> pair(const engine::BlendFunc& b) {
    return std::make_tuple(static_cast<unsigned>(b.src), static_cast<unsigned>(b.dst));
}
inline engine::BlendFunc blend(unsigned src, unsigned dst) {
    engine::BlendFunc b;
    b.src = src;
    b.dst = dst;
    return b;
}
inline engine::Color4F f4(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    return engine::Color4F(engine::Color4B(r, g, b, a));
}
// Colour parts given as "i": values outside 0-255 are held at the ends.
inline unsigned char byte(int v) { return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v); }
inline engine::Color3B rgb(int r, int g, int b) { return engine::Color3B(byte(r), byte(g), byte(b)); }

}  // namespace bindcolor
