// ParticleSystem3D: CPU particles in 3-D space, described by a particle script (our own text
// format, docs/particles3d.md). Particles are camera-facing quads, blended and depth-tested
// against the 3-D world in the 3-D queue.
//
//   auto* fire = ParticleSystem3D::create("fx/campfire.p3d");   // null + log line on a bad script
//   fire->startParticleSystem();  fire->pauseParticleSystem();  fire->stopParticleSystem();
//
// A script holds one system with any number of emitters (point, box, sphere, circle) and
// affectors (gravity, linear_force, colour, scale, rotation). ParticleScript::parse reads one;
// an error names the line.
#pragma once
#include <random>
#include <string>
#include <vector>

#include "2d/Node.h"
#include "renderer/GLCommon.h"
#include "renderer/RenderCommand.h"

namespace engine {

class Texture2D;

struct ParticleEmitterDesc {
    enum class Shape { POINT, BOX, SPHERE, CIRCLE } shape = Shape::POINT;
    float rate = 10, duration = 0;
    float lifeMin = 1, lifeMax = 1, speedMin = 10, speedMax = 10, sizeMin = 8, sizeMax = 8;
    Vec3 direction{0, 1, 0};
    float spread = 0;  // degrees
    Color4F colour{1, 1, 1, 1};
    float radius = 10;
    Vec3 normal{0, 1, 0}, box{10, 10, 10}, position;
};

struct ParticleAffectorDesc {
    enum class Kind { GRAVITY, LINEAR_FORCE, COLOUR, SCALE, ROTATION } kind = Kind::GRAVITY;
    Vec3 force;
    std::vector<std::pair<float, Color4F>> colours;  // time (0..1 of life), colour; sorted
    float rate = 0, spinMin = 0, spinMax = 0;
};

struct ParticleScript {
    static constexpr int MAX_QUOTA = 10000;
    std::string name;
    int quota = 100;
    std::string texture;
    bool additive = false, localSpace = false;
    std::vector<ParticleEmitterDesc> emitters;
    std::vector<ParticleAffectorDesc> affectors;
    // False with a message (naming the line) when the text is not a valid script.
    static bool parse(const std::string& text, ParticleScript& out, std::string* error);
};

class ParticleSystem3D : public Node {
public:
    static ParticleSystem3D* create(const std::string& scriptFile, const std::string& textureFile = "");
    static ParticleSystem3D* createWithScript(const ParticleScript& script);
    ~ParticleSystem3D() override;

    void startParticleSystem();
    void stopParticleSystem();  // emitters stop and the particles go
    void pauseParticleSystem();
    void resumeParticleSystem();
    bool isRunning3D() const { return m_running3D; }
    bool isPaused() const { return m_paused; }
    size_t getAliveParticleCount() const { return m_particles.size(); }
    const ParticleScript& getScript() const { return m_script; }

    // Emission turned by angle (degrees) about the axis; particles spin between the two rates
    // (degrees per second).
    void setRotation(const Vec3& axis, float angleDegrees, float spinMin, float spinMax);
    void setCircleEmitterNormal(const Vec3& n);
    void setTexture(Texture2D* t);

    void onEnter() override;
    void update(float dt) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

private:
    struct Particle {
        Vec3 pos, vel;
        float age = 0, life = 1, size = 8, angle = 0, spin = 0;
        Color4F colour;
    };
    bool init(const ParticleScript& s);
    void emit(const ParticleEmitterDesc& e, const Mat4& world);
    float rnd(float a, float b) { return a + (b - a) * std::uniform_real_distribution<float>(0, 1)(m_rng); }

    ParticleScript m_script;
    std::vector<Particle> m_particles;
    std::vector<float> m_emitAccum, m_emitTime;
    bool m_running3D = false, m_paused = false;
    Vec3 m_rotAxis{0, 0, 1};
    float m_rotAngle = 0, m_spinMin = 0, m_spinMax = 0;
    bool m_spinSet = false;
    Texture2D* m_texture = nullptr;
    std::mt19937 m_rng{12345};
    std::vector<V3F_C4B_T2F> m_verts;
    std::vector<unsigned short> m_indices;
    std::vector<std::pair<CustomCommand, Mat4>> m_cmds;
};

}  // namespace engine
