// GLView: the surface the engine draws into and the source of input events; the interface and its contracts:
// GLView.h.
#include "platform/GLView.h"

#include <algorithm>

namespace engine {

// Fits a design resolution into the frame and reports which part of it is visible. Both size
// setters end in updateDesignResolutionSize(), which derives the scales and the viewport that the
// visible-area getters depend on. Ending the view is left to a handler, if one is set.
void GLView::end() {
    if (s_endHandler) s_endHandler();
}

void GLView::setFrameSize(float width, float height) {
    m_frameSize = Size(width, height);
    // Until a design size is set, the first frame size stands in for it.
    if (m_designResolutionSize.width == 0 || m_designResolutionSize.height == 0) m_designResolutionSize = m_frameSize;
    updateDesignResolutionSize();
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    if (width <= 0 || height <= 0) return;
    m_designResolutionSize = Size(width, height);
    m_resolutionPolicy = policy;
    updateDesignResolutionSize();
}

void GLView::updateDesignResolutionSize() {
    if (m_frameSize.width <= 0 || m_frameSize.height <= 0 || m_designResolutionSize.width <= 0 ||
        m_designResolutionSize.height <= 0)
        return;
    m_scaleX = m_frameSize.width / m_designResolutionSize.width;
    m_scaleY = m_frameSize.height / m_designResolutionSize.height;
    switch (m_resolutionPolicy) {
        case ResolutionPolicy::NO_BORDER:
            // The larger scale fills the frame and crops: a 960x640 design in 1920x1080 scales by
            // 2, giving a viewport 1280 high at y = -100.
            m_scaleX = m_scaleY = std::max(m_scaleX, m_scaleY);
            break;
        case ResolutionPolicy::SHOW_ALL:
            m_scaleX = m_scaleY = std::min(m_scaleX, m_scaleY);
            break;
        case ResolutionPolicy::FIXED_HEIGHT:
            m_scaleX = m_scaleY;
            // Only the width is rewritten, so the fixed height survives later frame changes.
            // Rounding up avoids a gap at the edge: 1920 / 1.6875 gives 1138.
            m_designResolutionSize.width = std::ceil(m_frameSize.width / m_scaleX);
            break;
        case ResolutionPolicy::FIXED_WIDTH:
            m_scaleY = m_scaleX;
            m_designResolutionSize.height = std::ceil(m_frameSize.height / m_scaleY);
            break;
        default:
            break;
    }
    float vw = m_designResolutionSize.width * m_scaleX, vh = m_designResolutionSize.height * m_scaleY;
    m_viewPortRect = Rect((m_frameSize.width - vw) / 2, (m_frameSize.height - vh) / 2, vw, vh);
}

Size GLView::getVisibleSize() const {
    // Only this policy crops the design; in the example above 960x540 remains visible, with its
    // origin at y = 50.
    if (m_resolutionPolicy == ResolutionPolicy::NO_BORDER)
        return Size(m_frameSize.width / m_scaleX, m_frameSize.height / m_scaleY);
    return m_designResolutionSize;
}

Vec2 GLView::getVisibleOrigin() const {
    if (m_resolutionPolicy == ResolutionPolicy::NO_BORDER)
        return Vec2((m_designResolutionSize.width - m_frameSize.width / m_scaleX) / 2,
                    (m_designResolutionSize.height - m_frameSize.height / m_scaleY) / 2);
    return Vec2::ZERO;
}

}  // namespace engine
