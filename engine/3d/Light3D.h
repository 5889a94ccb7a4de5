// Lights for 3-D sprites: ambient, directional, point (with a range) and spot (inner and outer
// cone angles in radians, range). A light is a node: it lights while it runs in the running scene
// and is enabled; its flag bits are matched against each sprite's light mask (default: every
// bit). Colour is the node's colour times the intensity. Positions and directions are taken in
// world space from the node's transform.
//
//   scene->addChild(DirectionLight::create(Vec3(-1, -1, -1), Color3B(255, 255, 240)));
//   scene->addChild(AmbientLight::create(Color3B(60, 60, 70)));
//
// A sprite that no light reaches is drawn unlit (its texture as it is).
#pragma once
#include <vector>

#include "2d/Node.h"

namespace engine {

enum class LightType { DIRECTIONAL = 0, POINT = 1, SPOT = 2, AMBIENT = 3 };

// What one draw needs: the lights that reach a sprite, in world space.
struct LightSet {
    static constexpr int MAX_DIRECTIONAL = 2, MAX_POINT = 2;
    Vec3 ambient;
    int dirCount = 0, pointCount = 0;
    Vec3 dirDir[MAX_DIRECTIONAL], dirColor[MAX_DIRECTIONAL];
    Vec3 pointPos[MAX_POINT], pointColor[MAX_POINT];
    float pointRange[MAX_POINT] = {0, 0};
    bool spot = false;
    Vec3 spotPos, spotDir{0, 0, -1}, spotColor;
    float spotRange = 0, spotInnerCos = 1, spotOuterCos = 1;
    bool any = false;
};

class BaseLight : public Node {
public:
    virtual LightType getLightType() const = 0;
    void setEnabled(bool on) { m_enabled = on; }
    bool isEnabled() const { return m_enabled; }
    void setIntensity(float i) { m_intensity = i; }
    float getIntensity() const { return m_intensity; }
    void setLightFlag(unsigned int flag) { m_flag = flag; }
    unsigned int getLightFlag() const { return m_flag; }

    void onEnter() override;
    void onExit() override;
    ~BaseLight() override;

    // The lights of the running scene that reach a sprite with this mask (most in the shader's
    // limits; the first ones in scene order win).
    static bool gather(unsigned int lightMask, LightSet& out);
    static size_t runningCount();

protected:
    Vec3 colorVec() const;
    bool m_enabled = true;
    float m_intensity = 1;
    unsigned int m_flag = 1;
};

class DirectionLight : public BaseLight {
public:
    static DirectionLight* create(const Vec3& direction, const Color3B& color);
    LightType getLightType() const override { return LightType::DIRECTIONAL; }
    void setDirection(const Vec3& d) { m_direction = d; }
    const Vec3& getDirection() const { return m_direction; }
    Vec3 getDirectionInWorld() const;

private:
    Vec3 m_direction{0, 0, -1};
};

class PointLight : public BaseLight {
public:
    static PointLight* create(const Vec3& position, const Color3B& color, float range);
    LightType getLightType() const override { return LightType::POINT; }
    void setRange(float r) { m_range = r; }
    float getRange() const { return m_range; }

private:
    float m_range = 100;
};

class SpotLight : public BaseLight {
public:
    static SpotLight* create(const Vec3& direction, const Vec3& position, const Color3B& color, float innerAngle,
                             float outerAngle, float range);
    LightType getLightType() const override { return LightType::SPOT; }
    void setDirection(const Vec3& d) { m_direction = d; }
    Vec3 getDirectionInWorld() const;
    void setInnerAngle(float a) { m_inner = a; }
    void setOuterAngle(float a) { m_outer = a; }
    void setRange(float r) { m_range = r; }
    float getInnerAngle() const { return m_inner; }
    float getOuterAngle() const { return m_outer; }
    float getRange() const { return m_range; }

private:
    Vec3 m_direction{0, 0, -1};
    float m_inner = 0.3f, m_outer = 0.5f, m_range = 200;
};

class AmbientLight : public BaseLight {
public:
    static AmbientLight* create(const Color3B& color);
    LightType getLightType() const override { return LightType::AMBIENT; }
};

}  // namespace engine
