// Camera: a node that looks at the 3-D world with a perspective or orthographic projection.
//
//   Camera* c = Camera::createPerspective(60, 480.f / 320, 1, 2000);
//   c->setCameraFlag(CameraFlag::USER1);  c->setPosition3D({0, 100, 300});  c->lookAt({0, 0, 0});
//   scene->addChild(c);  hero->setCameraMask(CameraFlag::USER1);   // the hero is seen through c
//
// 3-D nodes are drawn once by every running camera of the running scene whose flag is in their
// camera mask. The mask bit DEFAULT stands for the default camera: a camera with flag DEFAULT in
// the scene takes that role; without one, the default view is the frame's projection (the 2-D
// design space) with a deep depth range. 2-D nodes are always drawn by the default view.
#pragma once
#include <vector>

#include "2d/Node.h"

namespace engine {

namespace CameraFlag {
enum : unsigned short {
    DEFAULT = 1,
    USER1 = 1 << 1,
    USER2 = 1 << 2,
    USER3 = 1 << 3,
    USER4 = 1 << 4,
    USER5 = 1 << 5,
    USER6 = 1 << 6,
    USER7 = 1 << 7,
    USER8 = 1 << 8
};
}

struct CameraView {
    Mat4 view, viewProj;
    Vec3 eye;
    const class Camera* camera = nullptr;  // null: the default view
};

class Camera : public Node {
public:
    enum class Type { PERSPECTIVE, ORTHOGRAPHIC };

    static Camera* create();  // perspective over the design size, looking at its centre
    static Camera* createPerspective(float fovY, float aspect, float nearPlane, float farPlane);
    static Camera* createOrthographic(float width, float height, float nearPlane, float farPlane);
    bool initPerspective(float fovY, float aspect, float nearPlane, float farPlane);
    bool initOrthographic(float width, float height, float nearPlane, float farPlane);
    Type getType() const { return m_type; }

    void setCameraFlag(unsigned short flag) { m_flag = flag; }
    unsigned short getCameraFlag() const { return m_flag; }
    void setDepth(int d) { m_depth = d; }
    int getDepth() const { return m_depth; }
    void lookAt(const Vec3& target, const Vec3& up = Vec3(0, 1, 0));

    const Mat4& getProjectionMatrix() const { return m_projection; }
    Mat4 getViewMatrix() const;
    Mat4 getViewProjectionMatrix() const { return m_projection * getViewMatrix(); }
    // World point to a screen point in design units (origin bottom left); and back, with the
    // screen point's z a depth in 0..1 (0 the near plane).
    Vec2 projectGL(const Vec3& world) const;
    Vec3 unprojectGL(const Vec3& screen) const;

    void onEnter() override;
    void onExit() override;
    ~Camera() override;

    // Running cameras of the running scene, by depth (then arrival).
    static std::vector<Camera*> sceneCameras();
    // The first running camera of the running scene with exactly this flag, or null.
    static Camera* getCameraByFlag(unsigned short flag);
    // The views that draw a node with this camera mask, in camera depth order.
    static void viewsFor(unsigned short mask, std::vector<CameraView>& out);
    // The default view (no DEFAULT camera): the frame's projection with the deep depth range.
    static CameraView defaultView();

private:
    Type m_type = Type::PERSPECTIVE;
    Mat4 m_projection;
    unsigned short m_flag = CameraFlag::DEFAULT;
    int m_depth = 0;
    float m_near = 1, m_far = 1000;
};

}  // namespace engine
