// BillBoard: a sprite that always faces the camera (the first view that draws it); the interface and its contracts:
// BillBoard.h.
#include "3d/BillBoard.h"

#include <vector>

#include "3d/Camera.h"

namespace engine {

// The result is autoreleased, so a caller who wants to keep it must retain it or add it to a
// parent. The mode can change later, as draw works out the facing anew each time.
BillBoard* BillBoard::create(Mode mode) {
    auto* b = new BillBoard();
    b->init();
    b->m_mode = mode;
    b->autorelease();
    return b;
}

BillBoard* BillBoard::create(const std::string& file, Mode mode) {
    auto* b = new BillBoard();
    // A failed sprite is deleted directly, which is possible because it has not been handed to the
    // autorelease pool yet.
    if (!b->initWithFile(file)) {
        delete b;
        return nullptr;
    }
    b->m_mode = mode;
    b->autorelease();
    return b;
}

BillBoard* BillBoard::createWithTexture(Texture2D* texture, Mode mode) {
    auto* b = new BillBoard();
    if (!texture || !b->initWithTexture(texture)) {
        delete b;
        return nullptr;
    }
    b->m_mode = mode;
    b->autorelease();
    return b;
}

Mat4 BillBoard::facing(const Mat4& t) const {
    std::vector<CameraView> views;
    // A mask of 0 is treated as 1, the default camera's bit.
    Camera::viewsFor(getCameraMask() ? getCameraMask() : 1, views);
    CameraView v = views.empty() ? Camera::defaultView() : views.front();
    const float* vm = v.view.m;
    // Rows of the view's rotation are the camera's right, up and backward axes in world space.
    Vec3 right(vm[0], vm[4], vm[8]), up(vm[1], vm[5], vm[9]), back(vm[2], vm[6], vm[10]);
    Vec3 ap(m_anchorPointInPoints.x, m_anchorPointInPoints.y, 0);
    // The anchor's world position is the pivot: it stays put while the sprite turns around it.
    Vec3 pos = t.transformPoint(ap);
    if (m_mode == Mode::VIEW_POINT_ORIENTED) {
        Vec3 toEye = (v.eye - pos).getNormalized();
        // If the eye sits on the pivot, or straight along the camera's up axis from it, a
        // direction has no length and the view plane's axes stay in use.
        if (toEye.length() > 0) {
            Vec3 r = up.cross(toEye).getNormalized();
            if (r.length() > 0) {
                back = toEye;
                right = r;
                up = back.cross(right);
            }
        }
    } else if (m_mode == Mode::VIEW_PLANE_UPRIGHT) {
        up = Vec3(0, 1, 0);
        Vec3 r = up.cross(back).getNormalized();
        if (r.length() > 0) {
            right = r;
            // Recomputing back makes it horizontal: a camera tilted to back = (0, 0.6, 0.8) gives
            // right (1, 0, 0) and back (0, 0, 1).
            back = right.cross(up);
        }
    }
    // The column lengths of the node's matrix are its scale, taken over without its rotation.
    float sx = Vec3(t.m[0], t.m[1], t.m[2]).length(), sy = Vec3(t.m[4], t.m[5], t.m[6]).length();
    float sz = Vec3(t.m[8], t.m[9], t.m[10]).length();
    Mat4 b;
    Vec3 c0 = right * sx, c1 = up * sy, c2 = back * sz;
    b.m[0] = c0.x;
    b.m[1] = c0.y;
    b.m[2] = c0.z;
    b.m[4] = c1.x;
    b.m[5] = c1.y;
    b.m[6] = c1.z;
    b.m[8] = c2.x;
    b.m[9] = c2.y;
    b.m[10] = c2.z;
    // Places the origin so that the anchor lands on pos: with unit scale, unrotated axes, anchor
    // (50, 50) and pos (200, 100, 0) it is (150, 50, 0).
    Vec3 o = pos - c0 * ap.x - c1 * ap.y;
    b.m[12] = o.x;
    b.m[13] = o.y;
    b.m[14] = o.z;
    return b;
}

void BillBoard::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    Sprite::draw(renderer, facing(transform), flags | FLAGS_RENDER_AS_3D);
}

}  // namespace engine
