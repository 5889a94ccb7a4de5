// Lights for 3-D sprites: ambient, directional, point (with a range) and spot (inner and outer cone angles in
// radians, range); the interface and its contracts: Light3D.h.
#include "3d/Light3D.h"

#include <algorithm>
#include <cmath>

#include "2d/Scene.h"
#include "base/Director.h"

namespace engine {

namespace {
// Lights between onEnter and onExit, in the order they entered; the pointers are not owned. As a
// function-local static, the list is built on first use.
std::vector<BaseLight*>& running() {
    static std::vector<BaseLight*> s;
    return s;
}
// Multiplies by the upper 3x3 of the column-major world matrix and leaves out the translation in
// m[12] to m[14], so moving a node does not turn its light. Normalizing removes scale: under a
// uniform scale of 2, (0, -1, 0) becomes (0, -2, 0) and then (0, -1, 0) again.
Vec3 rotateToWorld(const Node* n, const Vec3& d) {
    Mat4 w = n->getNodeToWorldTransform();
    Vec3 r(w.m[0] * d.x + w.m[4] * d.y + w.m[8] * d.z, w.m[1] * d.x + w.m[5] * d.y + w.m[9] * d.z,
           w.m[2] * d.x + w.m[6] * d.y + w.m[10] * d.z);
    return r.getNormalized();
}
Vec3 worldPos(const Node* n) {
    Mat4 w = n->getNodeToWorldTransform();
    return Vec3(w.m[12], w.m[13], w.m[14]);
}
// Last step of the create functions. The light comes back autoreleased, so a caller must retain it
// or add it to a parent to keep it.
template <class T>
T* finish(T* l, const Color3B& c) {
    l->setColor(c);
    l->autorelease();
    return l;
}
}  // namespace

void BaseLight::onEnter() {
    Node::onEnter();
    auto& r = running();
    // The search keeps a light from being listed twice, which would make gather() count it twice.
    if (std::find(r.begin(), r.end(), this) == r.end()) r.push_back(this);
}

void BaseLight::onExit() {
    auto& r = running();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
    Node::onExit();
}

// Removes the pointer again in case the light dies while still listed, as gather() would follow
// it; does nothing after a normal onExit.
BaseLight::~BaseLight() {
    auto& r = running();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

size_t BaseLight::runningCount() { return running().size(); }

// Not clamped: colour (255, 51, 0) at intensity 2 gives (2, 0.4, 0).
Vec3 BaseLight::colorVec() const {
    const Color3B& c = getDisplayedColor();
    return Vec3(c.r / 255.f, c.g / 255.f, c.b / 255.f) * m_intensity;
}

// Fills `out` afresh with the lights sharing at least one bit with `mask`; false means none was
// taken.
bool BaseLight::gather(unsigned int mask, LightSet& out) {
    out = LightSet();
    Scene* scene = Director::hasInstance() ? Director::getInstance()->getRunningScene() : nullptr;
    for (BaseLight* l : running()) {
        if (!l->m_enabled || !(l->m_flag & mask) || !l->isVisible()) continue;
        // Without a running scene this filter is off and lights of any scene count.
        if (scene && l->getScene() != scene) continue;
        switch (l->getLightType()) {
            case LightType::AMBIENT:
                out.ambient += l->colorVec();
                out.any = true;
                break;
            case LightType::DIRECTIONAL:
                // When the slots are full, later lights are skipped, so those that entered first
                // win.
                if (out.dirCount < LightSet::MAX_DIRECTIONAL) {
                    // The cast is unchecked: getLightType() must agree with the object's class.
                    auto* d = static_cast<DirectionLight*>(l);
                    out.dirDir[out.dirCount] = d->getDirectionInWorld();
                    out.dirColor[out.dirCount] = l->colorVec();
                    ++out.dirCount;
                    out.any = true;
                }
                break;
            case LightType::POINT:
                if (out.pointCount < LightSet::MAX_POINT) {
                    auto* p = static_cast<PointLight*>(l);
                    out.pointPos[out.pointCount] = worldPos(p);
                    out.pointColor[out.pointCount] = l->colorVec();
                    out.pointRange[out.pointCount] = p->getRange();
                    ++out.pointCount;
                    out.any = true;
                }
                break;
            case LightType::SPOT:
                // One spot light only, the first that passes the filters.
                if (!out.spot) {
                    auto* s = static_cast<SpotLight*>(l);
                    out.spot = true;
                    out.spotPos = worldPos(s);
                    out.spotDir = s->getDirectionInWorld();
                    out.spotColor = l->colorVec();
                    out.spotRange = s->getRange();
                    // Cosines fall as angles grow: inner 0.5 and outer 0.8 radians give about 0.88
                    // and 0.70.
                    out.spotInnerCos = std::cos(s->getInnerAngle());
                    out.spotOuterCos = std::cos(s->getOuterAngle());
                    out.any = true;
                }
                break;
        }
    }
    return out.any;
}

DirectionLight* DirectionLight::create(const Vec3& direction, const Color3B& color) {
    auto* l = new DirectionLight();
    l->m_direction = direction;
    return finish(l, color);
}

Vec3 DirectionLight::getDirectionInWorld() const { return rotateToWorld(this, m_direction); }

PointLight* PointLight::create(const Vec3& position, const Color3B& color, float range) {
    auto* l = new PointLight();
    l->setPosition3D(position);
    l->m_range = range;
    return finish(l, color);
}

SpotLight* SpotLight::create(const Vec3& direction, const Vec3& position, const Color3B& color, float innerAngle,
                             float outerAngle, float range) {
    auto* l = new SpotLight();
    l->m_direction = direction;
    l->setPosition3D(position);
    l->m_inner = innerAngle;
    l->m_outer = outerAngle;
    l->m_range = range;
    return finish(l, color);
}

Vec3 SpotLight::getDirectionInWorld() const { return rotateToWorld(this, m_direction); }

AmbientLight* AmbientLight::create(const Color3B& color) { return finish(new AmbientLight(), color); }

}  // namespace engine
