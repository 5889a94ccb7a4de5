// ParticleSystemQuad: particle emitters in the gravity and radius modes of the common particle
// plist format (maxParticles, angle, speed, gravityx, emitterType, startColorRed, ...,
// textureFileName or gzip/base64 textureImageData). Each particle is one quad; all quads draw in
// one command. A file that cannot be parsed fails the load (null + log line).
//
//   ParticleSystemQuad* p = ParticleSystemQuad::create("fx/fire.plist");
//   p->setPosition(100, 50); scene->addChild(p);   // emits while running
#pragma once
#include <string>
#include <vector>

#include "2d/Node.h"
#include "renderer/GLCommon.h"
#include "renderer/RenderCommand.h"

namespace engine {

class Texture2D;
struct PlistValue;

struct ParticleConfig {
    int maxParticles = 0;
    float duration = -1, emissionRate = 0;
    float angle = 0, angleVar = 0, life = 1, lifeVar = 0;
    float startSize = 0, startSizeVar = 0, endSize = -1, endSizeVar = 0;
    float startSpin = 0, startSpinVar = 0, endSpin = 0, endSpinVar = 0;
    Color4F startColor, startColorVar{0, 0, 0, 0}, endColor, endColorVar{0, 0, 0, 0};
    Vec2 sourcePosition, posVar;
    int emitterMode = 0;  // 0 gravity, 1 radius
    // gravity mode
    Vec2 gravity;
    float speed = 0, speedVar = 0, radialAccel = 0, radialAccelVar = 0, tangentialAccel = 0, tangentialAccelVar = 0;
    bool rotationIsDir = false;
    // radius mode
    float startRadius = 0, startRadiusVar = 0, endRadius = -1, endRadiusVar = 0, rotatePerSecond = 0,
          rotatePerSecondVar = 0;
    BlendFunc blend = BlendFunc::ALPHA_PREMULTIPLIED;
    std::string textureFile;                 // full path, or empty
    std::vector<unsigned char> textureData;  // decoded from textureImageData (an image file's bytes)

    // Reads an emitter dictionary; dir is the folder the texture name is relative to.
    static bool fromDictionary(const PlistValue& dict, const std::string& dir, ParticleConfig& out);
};

class ParticleSystemQuad : public Node {
public:
    enum class PositionType { FREE, RELATIVE, GROUPED };
    static constexpr float DURATION_INFINITY = -1;

    static ParticleSystemQuad* create(const std::string& plistFile);
    static ParticleSystemQuad* createWithConfig(const ParticleConfig& config);
    ParticleSystemQuad();
    ~ParticleSystemQuad() override;
    bool initWithFile(const std::string& plistFile);
    bool initWithConfig(const ParticleConfig& config);

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    void stopSystem();
    void resumeSystem() { m_active = true; }  // emission goes on, particles kept
    void resetSystem();
    bool isActive() const { return m_active; }
    bool isFull() const { return (int)m_particles.size() >= m_config.maxParticles; }
    int getParticleCount() const { return (int)m_particles.size(); }
    int getTotalParticles() const { return m_config.maxParticles; }
    void setAutoRemoveOnFinish(bool on) { m_autoRemove = on; }
    bool isAutoRemoveOnFinish() const { return m_autoRemove; }
    void setPositionType(PositionType t) { m_positionType = t; }
    PositionType getPositionType() const { return m_positionType; }
    void setRandomSeed(uint32_t seed) { m_rng = seed ? seed : 1; }
    Texture2D* getTexture() const { return m_texture; }
    void setTexture(Texture2D* t);
    const BlendFunc& getBlendFunc() const { return m_config.blend; }
    void setBlendFunc(const BlendFunc& b) { m_config.blend = b; }
    const ParticleConfig& getConfig() const { return m_config; }
    ParticleConfig& getConfig() { return m_config; }  // read on every update: changes apply at once
    float getDuration() const { return m_config.duration; }
    void setDuration(float d) { m_config.duration = d; }
    void setEmissionRate(float r) { m_config.emissionRate = r; }

private:
    struct Particle {
        Vec2 pos, startPos;
        Color4F color, deltaColor;
        float size, deltaSize, rotation, deltaRotation, timeToLive;
        Vec2 dir;
        float radialAccel, tangentialAccel;
        float angle, degreesPerSecond, radius, deltaRadius;
    };
    float rnd();  // -1 .. 1
    void addParticle();
    void updateQuads();
    Vec2 currentPosition() const;

    ParticleConfig m_config;
    std::vector<Particle> m_particles;
    std::vector<V3F_C4B_T2F_Quad> m_quads;
    Texture2D* m_texture = nullptr;
    bool m_active = true, m_autoRemove = false;
    float m_elapsed = 0, m_emitCounter = 0;
    PositionType m_positionType = PositionType::FREE;
    uint32_t m_rng = 0x12345678;
    QuadCommand m_command;
};

}  // namespace engine
