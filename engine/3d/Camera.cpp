// Camera: a node that looks at the 3-D world with a perspective or orthographic projection; the interface and its
// contracts: Camera.h.
#include "3d/Camera.h"

#include <algorithm>
#include <cmath>

#include "2d/Scene.h"
#include "base/Director.h"
#include "renderer/Renderer.h"

namespace engine {

namespace {
// Cameras currently in a running tree, in order of arrival. The pointers own nothing, so onExit
// and the destructor must take them out.
std::vector<Camera*>& running() {
    static std::vector<Camera*> s;
    return s;
}
// One entry per camera that has been aimed with lookAt, found by the camera's address.
struct LookAt {
    const Camera* cam;
    Vec3 target, up;
};
std::vector<LookAt>& lookAts() {
    static std::vector<LookAt> s;
    return s;
}
}  // namespace

Camera* Camera::create() {
    Size s = Director::getInstance()->getWinSize();
    // For a height of 320 the eye stands about 276.7 away, where a 60 degree field covers about
    // 319.5 units. Content at z = 0 therefore appears close to its design size.
    float zeye = s.height / 1.1566f;
    // An aspect of 1 stands in when the height is 0, which avoids a division by zero.
    Camera* c = createPerspective(60, s.height > 0 ? s.width / s.height : 1, 10, zeye + s.height / 2 + 2000);
    if (c) {
        c->setPosition3D(Vec3(s.width / 2, s.height / 2, zeye));
        c->lookAt(Vec3(s.width / 2, s.height / 2, 0));
    }
    return c;
}

Camera* Camera::createPerspective(float fovY, float aspect, float nearPlane, float farPlane) {
    auto* c = new Camera();
    if (!c->initPerspective(fovY, aspect, nearPlane, farPlane)) {
        delete c;
        return nullptr;
    }
    c->autorelease();
    return c;
}

Camera* Camera::createOrthographic(float width, float height, float nearPlane, float farPlane) {
    auto* c = new Camera();
    if (!c->initOrthographic(width, height, nearPlane, farPlane)) {
        delete c;
        return nullptr;
    }
    c->autorelease();
    return c;
}

bool Camera::initPerspective(float fovY, float aspect, float nearPlane, float farPlane) {
    // Testing for the valid case and negating it also refuses NaN. The near plane must be
    // positive, because a perspective projection divides by depth.
    if (!(fovY > 0 && fovY < 180 && aspect > 0 && nearPlane > 0 && farPlane > nearPlane)) return false;
    m_type = Type::PERSPECTIVE;
    m_near = nearPlane;
    m_far = farPlane;
    m_projection = Mat4::createPerspective(fovY, aspect, nearPlane, farPlane);
    return true;
}

bool Camera::initOrthographic(float width, float height, float nearPlane, float farPlane) {
    // Unlike the perspective case, the near plane may be zero or negative here.
    if (!(width > 0 && height > 0 && farPlane > nearPlane)) return false;
    m_type = Type::ORTHOGRAPHIC;
    m_near = nearPlane;
    m_far = farPlane;
    // The visible box starts at the camera's own position and extends right and up by width and
    // height; it is not centred on the camera.
    m_projection = Mat4::createOrthographicOffCenter(0, width, 0, height, nearPlane, farPlane);
    return true;
}

// Stores the target instead of turning the node, so a camera that moves later stays aimed at the
// same world point. A second call replaces the first.
void Camera::lookAt(const Vec3& target, const Vec3& up) {
    auto& l = lookAts();
    for (auto& e : l)
        if (e.cam == this) {
            e.target = target;
            e.up = up;
            return;
        }
    l.push_back({this, target, up});
}

Mat4 Camera::getViewMatrix() const {
    Mat4 world = getNodeToWorldTransform();
    for (auto& e : lookAts())
        if (e.cam == this) {
            Vec3 eye(world.m[12], world.m[13], world.m[14]);
            // Once a target is set, just the position of the node counts; its rotation no longer
            // affects the view.
            return Mat4::createLookAt(eye, e.target, e.up);
        }
    // Without a target the view is the inverse of the node's world transform, so the node's
    // rotation steers the camera.
    return world.getInversed();
}

Vec2 Camera::projectGL(const Vec3& p) const {
    Vec4 c = getViewProjectionMatrix().transformVector(Vec4(p.x, p.y, p.z, 1));
    // A w near zero means the point lies in the plane of the eye and has no projection; the result
    // is then (0, 0).
    if (std::fabs(c.w) < 1e-12f) return Vec2();
    Size s = Director::getInstance()->getWinSize();
    // Maps -1..1 to the design size: 0.5 across a width of 480 gives 360.
    return Vec2((c.x / c.w * 0.5f + 0.5f) * s.width, (c.y / c.w * 0.5f + 0.5f) * s.height);
}

Vec3 Camera::unprojectGL(const Vec3& screen) const {
    Size s = Director::getInstance()->getWinSize();
    if (s.width <= 0 || s.height <= 0) return Vec3();
    // Reverses the mapping of projectGL and also spreads the depth from 0..1 to -1..1 before the
    // inverse matrix is applied.
    Vec4 ndc(screen.x / s.width * 2 - 1, screen.y / s.height * 2 - 1, screen.z * 2 - 1, 1);
    Vec4 w = getViewProjectionMatrix().getInversed().transformVector(ndc);
    if (std::fabs(w.w) < 1e-12f) return Vec3();
    return Vec3(w.x / w.w, w.y / w.w, w.z / w.w);
}

void Camera::onEnter() {
    Node::onEnter();
    auto& r = running();
    // The check keeps a camera from being listed, and so drawn through, twice.
    if (std::find(r.begin(), r.end(), this) == r.end()) r.push_back(this);
}

void Camera::onExit() {
    auto& r = running();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
    Node::onExit();
}

Camera::~Camera() {
    auto& r = running();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
    auto& l = lookAts();
    // Entries are matched by address, so a stale one could be picked up by a new camera created at
    // the same place in memory.
    l.erase(std::remove_if(l.begin(), l.end(), [this](const LookAt& e) { return e.cam == this; }), l.end());
}

std::vector<Camera*> Camera::sceneCameras() {
    std::vector<Camera*> out;
    // hasInstance is asked first so that this call does not create a Director. Without a running
    // scene, every visible running camera qualifies.
    Scene* scene = Director::hasInstance() ? Director::getInstance()->getRunningScene() : nullptr;
    for (Camera* c : running())
        if (c->isVisible() && (!scene || c->getScene() == scene)) out.push_back(c);
    // A stable sort keeps the order of arrival among cameras of equal depth.
    std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->getDepth() < b->getDepth(); });
    return out;
}

Camera* Camera::getCameraByFlag(unsigned short flag) {
    for (Camera* c : sceneCameras())
        if (c->getCameraFlag() == flag) return c;
    return nullptr;
}

CameraView Camera::defaultView() {
    CameraView v;
    // The frame's projection (RenderSystem gives the 2-D one a deep depth range).
    v.viewProj = Renderer::getProjection();
    Size s = Director::hasInstance() ? Director::getInstance()->getWinSize() : Size();
    // The eye hovers far above the centre of the design area, so directions towards it are nearly
    // parallel to z for points on the screen.
    v.eye = Vec3(s.width / 2, s.height / 2, 262144.f);
    return v;
}

void Camera::viewsFor(unsigned short mask, std::vector<CameraView>& out) {
    out.clear();
    bool defaultTaken = false;
    for (Camera* c : sceneCameras()) {
        if (!(c->getCameraFlag() & mask)) continue;
        if (c->getCameraFlag() & CameraFlag::DEFAULT) defaultTaken = true;
        CameraView v;
        v.view = c->getViewMatrix();
        v.viewProj = c->getProjectionMatrix() * v.view;
        Mat4 w = c->getNodeToWorldTransform();
        v.eye = Vec3(w.m[12], w.m[13], w.m[14]);
        v.camera = c;
        out.push_back(v);
    }
    // A mask of 3 in a scene with a single USER1 camera gives two views, the default one in front
    // of that camera's whatever its depth.
    if ((mask & CameraFlag::DEFAULT) && !defaultTaken) {
        bool anyDefault = false;
        for (Camera* c : sceneCameras())
            if (c->getCameraFlag() & CameraFlag::DEFAULT) anyDefault = true;
        if (!anyDefault) out.insert(out.begin(), defaultView());
    }
}

}  // namespace engine
