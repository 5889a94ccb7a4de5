// BindTexture: what the sprite, display-node and other image-loading bindings share: the optional
// pixel-format argument of a load, and the "no rectangle" convention of the creators.
#pragma once
#include "renderer/Texture2D.h"

namespace bindtexture {

// The optional pixel-format argument: the engine's default texture format is that value while
// the load runs and the previous default afterwards; -1 (or an unknown value) leaves it alone.
class PixelFormatScope {
public:
    explicit PixelFormatScope(int format) : m_on(format >= 0 && format <= 9) {
        if (!m_on) return;
        m_old = engine::Texture2D::getDefaultAlphaPixelFormat();
        engine::Texture2D::setDefaultAlphaPixelFormat(static_cast<engine::Texture2D::PixelFormat>(format));
    }
    ~PixelFormatScope() {
        if (m_on) engine::Texture2D::setDefaultAlphaPixelFormat(m_old);
    }
    PixelFormatScope(const PixelFormatScope&) = delete;
    PixelFormatScope& operator=(const PixelFormatScope&) = delete;

private:
    bool m_on;
    engine::Texture2D::PixelFormat m_old = engine::Texture2D::PixelFormat::RGBA8888;
};

// A creator's rectangle of 0 x 0 means the whole image.
inline bool zero(float w, float h) { return w == 0 && h == 0; }

}  // namespace bindtexture
