// Touch: one finger (here: the mouse) with its current, previous and start locations in GL coordinates (origin
// bottom-left), and Events that carry touches, keys, mouse and custom data; the interface and its contracts:
// Touch.h.
#include "base/Touch.h"

namespace engine {

void Touch::setTouchInfo(int id, const Vec2& location, const Vec2& viewLocation) {
    m_id = id;
    m_prevPoint = m_startPointCaptured ? m_point : location;
    m_point = location;
    m_viewPoint = viewLocation;
    if (!m_startPointCaptured) {
        m_startPoint = location;
        m_startPointCaptured = true;
    }
}

}  // namespace engine
