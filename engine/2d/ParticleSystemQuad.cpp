// ParticleSystemQuad: particle emitters in the gravity and radius modes of the common particle plist format
// (maxParticles, angle, speed, gravityx, emitterType, startColorRed, ..., textureFileName or gzip/base64
// textureImageData); the interface and its contracts: ParticleSystemQuad.h.
//
// [SECTION] configuration
// [SECTION] system
#include "2d/ParticleSystemQuad.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

#include "2d/Plist.h"
#include "base/Director.h"
#include "base/Log.h"
#include "platform/FileUtils.h"
#include "platform/Image.h"
#include "renderer/GLProgram.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// [SECTION] configuration
// ---------------------------------------------------------------------------------------------
namespace {
// Upper bound on the particle count. Both the plist reader and initWithConfig check it, because
// the count is used directly to reserve storage.
constexpr int kMaxParticles = 100000;
// 16 MiB, the most that an embedded texture may unpack to; inflateMaybe gives up once its output
// passes this.
constexpr size_t kMaxTextureBytes = 16u << 20;

// Collects six bits per character in buf and emits a byte whenever eight or more are waiting. "TW"
// gives 19 and 22, so buf is 19 * 64 + 22 = 1238 with 12 bits held; shifting right by 4 yields 77,
// the letter M, and 4 bits stay for the next character. White space is skipped because plists wrap
// long data. Decoding ends at the first '=', and leftover bits are dropped, so missing padding is
// accepted. Any other character fails, and so does input that yields no bytes.
bool base64Decode(const std::string& in, std::vector<unsigned char>& out) {
    static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.clear();
    unsigned buf = 0;
    int bits = 0;
    for (char c : in) {
        if (c == '=') break;
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
        size_t v = chars.find(c);
        if (v == std::string::npos) return false;
        buf = (buf << 6) | (unsigned)v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back((unsigned char)((buf >> bits) & 0xFF));
        }
    }
    return !out.empty();
}

// gzip or zlib streams (both appear in particle files); anything else is taken as is.
bool inflateMaybe(std::vector<unsigned char>& data) {
    if (data.size() < 2) return false;
    bool gz = data[0] == 0x1F && data[1] == 0x8B;
    // A zlib header has 8 (deflate) in its low nibble, and its first two bytes read as a
    // big-endian number divide by 31: 0x78 0x9C is 30876 = 31 * 996. Testing both keeps most plain
    // image data from being taken for a compressed stream.
    bool zl = (data[0] & 0x0F) == 8 && ((data[0] << 8) | data[1]) % 31 == 0;
    if (!gz && !zl) return true;
    z_stream s{};
    // 15 is the largest window, and adding 32 makes zlib detect a gzip or zlib header by itself,
    // so one path serves both formats.
    if (inflateInit2(&s, 15 + 32) != Z_OK) return false;
    std::vector<unsigned char> out;
    unsigned char chunk[16384];
    s.next_in = data.data();
    s.avail_in = (uInt)data.size();
    int rc;
    do {
        s.next_out = chunk;
        s.avail_out = sizeof chunk;
        rc = inflate(&s, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&s);
            return false;
        }
        out.insert(out.end(), chunk, chunk + (sizeof chunk - s.avail_out));
        // Checked after each chunk, so memory use stays within one chunk of the limit however far
        // a small input would expand.
        if (out.size() > kMaxTextureBytes) {
            inflateEnd(&s);
            return false;
        }
    } while (rc != Z_STREAM_END && s.avail_in > 0);
    inflateEnd(&s);
    // Input that runs out before the end marker counts as a failure. The caller's data is replaced
    // only after this check, so a failed call leaves it as it was.
    if (rc != Z_STREAM_END) return false;
    data.swap(out);
    return true;
}

// Replaces NaN and infinities with the default, since one such value would spread through every
// later position, size or colour computed from it.
float finite(float v, float def = 0) { return std::isfinite(v) ? v : def; }
}  // namespace

// Fills c from a parsed plist. The result is reset to defaults first and then written field by
// field, so after a false return it may be half filled and must be discarded. Only maxParticles is
// required; other absent keys take the defaults given here.
bool ParticleConfig::fromDictionary(const PlistValue& d, const std::string& dir, ParticleConfig& c) {
    c = ParticleConfig();
    if (!d.isDict()) return false;
    auto f = [&](const char* k, float def = 0) {
        const PlistValue* v = d.find(k);
        return v ? finite(v->asFloat(def), def) : def;
    };
    const PlistValue* mp = d.find("maxParticles");
    if (!mp) return false;
    c.maxParticles = mp->asInt(0);
    if (c.maxParticles <= 0 || c.maxParticles > kMaxParticles) return false;
    c.angle = f("angle");
    c.angleVar = f("angleVariance");
    // A negative duration means the emitter runs until it is stopped: update compares the elapsed
    // time only when duration is zero or more.
    c.duration = f("duration", -1);
    // Whole numbers through the range-checked reader: absent gives the default, out of int range `bad`.
    auto n = [&](const char* k, int def, int bad) {
        const PlistValue* v = d.find(k);
        return v ? v->asInt(bad) : def;
    };
    int bs = n("blendFuncSource", GL_ONE, GL_ONE),
        bd = n("blendFuncDestination", GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    c.blend = BlendFunc{(GLenum)bs, (GLenum)bd};
    c.startColor =
        Color4F(f("startColorRed", 1), f("startColorGreen", 1), f("startColorBlue", 1), f("startColorAlpha", 1));
    c.startColorVar = Color4F(f("startColorVarianceRed"), f("startColorVarianceGreen"), f("startColorVarianceBlue"),
                              f("startColorVarianceAlpha"));
    c.endColor =
        Color4F(f("finishColorRed", 1), f("finishColorGreen", 1), f("finishColorBlue", 1), f("finishColorAlpha", 1));
    c.endColorVar = Color4F(f("finishColorVarianceRed"), f("finishColorVarianceGreen"), f("finishColorVarianceBlue"),
                            f("finishColorVarianceAlpha"));
    c.startSize = f("startParticleSize");
    c.startSizeVar = f("startParticleSizeVariance");
    // A negative end size is a marker, not a size: addParticle then keeps the particle at its
    // start size for its whole life.
    c.endSize = f("finishParticleSize", -1);
    c.endSizeVar = f("finishParticleSizeVariance");
    c.sourcePosition = Vec2(f("sourcePositionx"), f("sourcePositiony"));
    c.posVar = Vec2(f("sourcePositionVariancex"), f("sourcePositionVariancey"));
    c.startSpin = f("rotationStart");
    c.startSpinVar = f("rotationStartVariance");
    c.endSpin = f("rotationEnd");
    c.endSpinVar = f("rotationEndVariance");
    // An absent key means gravity mode (0), while a number outside int range becomes -1 and is
    // rejected by the next line. Mode 1 is the radius mode.
    c.emitterMode = n("emitterType", 0, -1);
    if (c.emitterMode != 0 && c.emitterMode != 1) return false;
    c.gravity = Vec2(f("gravityx"), f("gravityy"));
    c.speed = f("speed");
    c.speedVar = f("speedVariance");
    c.radialAccel = f("radialAcceleration");
    c.radialAccelVar = f("radialAccelVariance");
    c.tangentialAccel = f("tangentialAcceleration");
    c.tangentialAccelVar = f("tangentialAccelVariance");
    c.rotationIsDir = d.find("rotationIsDir") && d.find("rotationIsDir")->asBool();
    // Particles start at maxRadius and move towards minRadius, so the plist's maximum is the start
    // value even if it is the smaller number.
    c.startRadius = f("maxRadius");
    c.startRadiusVar = f("maxRadiusVariance");
    c.endRadius = f("minRadius");
    c.endRadiusVar = f("minRadiusVariance");
    c.rotatePerSecond = f("rotatePerSecond");
    c.rotatePerSecondVar = f("rotatePerSecondVariance");
    c.life = std::max(0.0f, f("particleLifespan", 1));
    c.lifeVar = f("particleLifespanVariance");
    c.emissionRate = f("emissionRate", 0);
    // Without a usable rate, emit just fast enough to keep the system full: 200 particles living 4
    // seconds need 50 per second. A zero lifespan would divide by zero, so the particle count
    // itself serves as the rate.
    if (c.emissionRate <= 0) c.emissionRate = c.life > 0 ? c.maxParticles / c.life : (float)c.maxParticles;
    if (const PlistValue* t = d.find("textureFileName")) {
        std::string name = t->asString();
        // Relative names are resolved against the plist's own directory; dir already ends in a
        // slash or is empty.
        if (!name.empty()) c.textureFile = (name[0] == '/' ? "" : dir) + name;
    }
    if (const PlistValue* data = d.find("textureImageData")) {
        std::vector<unsigned char> bytes;
        // An empty string counts as no embedded image, but data that is present and cannot be
        // decoded rejects the whole configuration.
        if (base64Decode(data->asString(), bytes) && inflateMaybe(bytes)) c.textureData = std::move(bytes);
        else if (!data->asString().empty()) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] system
// ---------------------------------------------------------------------------------------------
ParticleSystemQuad* ParticleSystemQuad::create(const std::string& plistFile) {
    auto* p = new ParticleSystemQuad();
    if (!p->initWithFile(plistFile)) {
        // Deleted directly because the object has not been handed to the autorelease pool yet.
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

ParticleSystemQuad* ParticleSystemQuad::createWithConfig(const ParticleConfig& c) {
    auto* p = new ParticleSystemQuad();
    if (!p->initWithConfig(c)) {
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

ParticleSystemQuad::ParticleSystemQuad() = default;
ParticleSystemQuad::~ParticleSystemQuad() { safeRelease(m_texture); }

bool ParticleSystemQuad::initWithFile(const std::string& plistFile) {
    PlistValue root;
    std::string full = FileUtils::getInstance()->fullPathForFilename(plistFile);
    if (full.empty()) full = plistFile;
    ParticleConfig c;
    size_t slash = full.find_last_of('/');
    // The slash is kept so that a file name can be appended directly: "fx/fire.plist" gives "fx/".
    std::string dir = slash == std::string::npos ? "" : full.substr(0, slash + 1);
    if (!Plist::parseFile(full, root) || !ParticleConfig::fromDictionary(root, dir, c)) {
        log("ParticleSystemQuad: cannot load %s", plistFile.c_str());
        return false;
    }
    return initWithConfig(c);
}

bool ParticleSystemQuad::initWithConfig(const ParticleConfig& c) {
    // Repeated here because createWithConfig takes a configuration that need not have passed
    // through fromDictionary.
    if (c.maxParticles <= 0 || c.maxParticles > kMaxParticles) return false;
    if (!Node::init()) return false;
    m_config = c;
    m_particles.reserve((size_t)c.maxParticles);
    Texture2D* tex = nullptr;
    // Texture sources are tried in order: the named file, then the embedded image, then a
    // generated dot. Each step runs only if the earlier ones produced nothing.
    if (!c.textureFile.empty() && FileUtils::getInstance()->isFileExist(c.textureFile))
        tex = TextureCache::getInstance()->addImage(c.textureFile);
    if (!tex && !c.textureData.empty()) {
        // An embedded image with a file name is cached under that name, so later emitters using
        // the same name find it without decoding again. A nameless one gets a key built from a new
        // id, to keep it apart from other emitters' images.
        std::string key = c.textureFile.empty() ? "particle:" + std::to_string(Ref::nextID()) : c.textureFile;
        tex = TextureCache::getInstance()->getTextureForKey(key);
        if (!tex) {
            Image img;
            if (img.initWithImageData(c.textureData.data(), c.textureData.size()))
                tex = TextureCache::getInstance()->addImage(&img, key);
        }
    }
    if (!tex) {
        // A soft round dot, so an emitter whose image is missing still shows.
        tex = TextureCache::getInstance()->getTextureForKey("particle:default_dot");
        if (!tex) {
            const int n = 32;
            std::vector<unsigned char> px(n * n * 4);
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    // Maps pixel centres to -1..1 with the middle of the image at 0. For x = y =
                    // 15 both are -0.03125, the distance is about 0.044 and the value 243; beyond
                    // distance 1 the clamp gives 0, which leaves the corners empty.
                    float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
                    float a = clampf(1 - std::sqrt(dx * dx + dy * dy), 0, 1);
                    unsigned char v = (unsigned char)(a * 255);
                    unsigned char* p = &px[(y * n + x) * 4];
                    // White multiplied by its alpha, so all four channels hold the same value.
                    p[0] = p[1] = p[2] = p[3] = v;
                }
            Image img;
            img.initWithRawData(px.data(), px.size(), n, n, 32, true);
            tex = TextureCache::getInstance()->addImage(&img, "particle:default_dot");
        }
    }
    if (!tex) return false;
    if (tex->getTextureKind() == 0) tex->setTextureKind(5);
    setTexture(tex);
    m_active = true;
    m_elapsed = 0;
    m_emitCounter = 0;
    return true;
}

void ParticleSystemQuad::setTexture(Texture2D* t) {
    // Retain comes before release so that passing the texture already held cannot drop its last
    // reference in between.
    safeRetain(t);
    safeRelease(m_texture);
    m_texture = t;
}

void ParticleSystemQuad::onEnter() {
    Node::onEnter();
    scheduleUpdateWithPriority(1);
}

void ParticleSystemQuad::onExit() {
    unscheduleUpdate();
    Node::onExit();
}

// A xorshift generator scaled to -1 up to just below 1: low 24 bits of 0 give -1, and 0xFFFFFF
// gives 8388607 / 8388608. Callers multiply it by a variance, so a value spreads to both sides of
// its base. The state must not be zero, because zero would reproduce itself on every call.
float ParticleSystemQuad::rnd() {
    m_rng ^= m_rng << 13;
    m_rng ^= m_rng >> 17;
    m_rng ^= m_rng << 5;
    return (float)(m_rng & 0xFFFFFF) / (float)0x800000 - 1.0f;
}

// The emitter's origin in the space where its particles should stay put: the world for FREE, the
// parent for RELATIVE. addParticle stores it at birth and updateQuads compares it with the current
// one, so both must use the same position type.
Vec2 ParticleSystemQuad::currentPosition() const {
    if (m_positionType == PositionType::FREE) return convertToWorldSpace(Vec2::ZERO);
    if (m_positionType == PositionType::RELATIVE) return m_position;
    return Vec2::ZERO;
}

// Ends emission only. Living particles keep moving and fading in update until their time runs out.
void ParticleSystemQuad::stopSystem() {
    m_active = false;
    m_elapsed = m_config.duration;
    m_emitCounter = 0;
}

void ParticleSystemQuad::resetSystem() {
    m_active = true;
    m_elapsed = 0;
    m_particles.clear();
}

// Sets up one particle from the configuration. The sequence of rnd calls is part of the result:
// adding, removing or reordering a draw changes every later particle for a given seed.
void ParticleSystemQuad::addParticle() {
    const ParticleConfig& c = m_config;
    Particle p;
    p.timeToLive = std::max(0.0f, c.life + c.lifeVar * rnd());
    // One draw per statement: a call's arguments are evaluated right to left on x86-64 and left to
    // right on ARM, and a seed must give the same particles on both. The order kept is x86-64's.
    float ry = rnd(), rx = rnd();
    p.pos = Vec2(c.sourcePosition.x + c.posVar.x * rx, c.sourcePosition.y + c.posVar.y * ry);
    auto col = [&](const Color4F& base, const Color4F& var) {
        float ra = rnd(), rb = rnd(), rg = rnd(), rr = rnd();
        return Color4F(clampf(base.r + var.r * rr, 0, 1), clampf(base.g + var.g * rg, 0, 1),
                       clampf(base.b + var.b * rb, 0, 1), clampf(base.a + var.a * ra, 0, 1));
    };
    Color4F start = col(c.startColor, c.startColorVar), end = col(c.endColor, c.endColorVar);
    p.color = start;
    // Divisor for the per-second rates below. A particle with no lifetime would divide by zero, so
    // 1 is used; such a particle is removed by the next pass of the update loop anyway.
    float ttl = p.timeToLive > 0 ? p.timeToLive : 1;
    p.deltaColor =
        Color4F((end.r - start.r) / ttl, (end.g - start.g) / ttl, (end.b - start.b) / ttl, (end.a - start.a) / ttl);
    float startS = std::max(0.0f, c.startSize + c.startSizeVar * rnd());
    p.size = startS;
    if (c.endSize < 0) p.deltaSize = 0;
    else p.deltaSize = (std::max(0.0f, c.endSize + c.endSizeVar * rnd()) - startS) / ttl;
    float startA = c.startSpin + c.startSpinVar * rnd(), endA = c.endSpin + c.endSpinVar * rnd();
    p.rotation = startA;
    p.deltaRotation = (endA - startA) / ttl;
    p.startPos = currentPosition();
    float a = degreesToRadians(c.angle + c.angleVar * rnd());
    if (c.emitterMode == 0) {
        Vec2 v(std::cos(a), std::sin(a));
        float s = c.speed + c.speedVar * rnd();
        p.dir = v * s;
        p.radialAccel = c.radialAccel + c.radialAccelVar * rnd();
        p.tangentialAccel = c.tangentialAccel + c.tangentialAccelVar * rnd();
        // updateQuads negates the rotation again, so the quad ends up turned along its direction
        // of flight. This replaces the start spin drawn above.
        if (c.rotationIsDir) p.rotation = -radiansToDegrees(p.dir.getAngle());
        p.angle = p.degreesPerSecond = p.radius = p.deltaRadius = 0;
    } else {
        float startR = c.startRadius + c.startRadiusVar * rnd(), endR = c.endRadius + c.endRadiusVar * rnd();
        p.radius = startR;
        // As with the end size, a negative end radius means the radius stays constant. The random
        // value for it has been drawn already, so the sequence does not depend on this choice.
        p.deltaRadius = c.endRadius < 0 ? 0 : (endR - startR) / ttl;
        p.angle = a;
        // Converted to radians per second despite the field's name, to match p.angle, which update
        // passes straight to cos and sin.
        p.degreesPerSecond = degreesToRadians(c.rotatePerSecond + c.rotatePerSecondVar * rnd());
        p.radialAccel = p.tangentialAccel = 0;
    }
    m_particles.push_back(p);
}

void ParticleSystemQuad::update(float dt) {
    if (dt <= 0 || !std::isfinite(dt)) return;
    if (m_active && m_config.emissionRate > 0) {
        float rate = 1.0f / m_config.emissionRate;
        // Time is not saved up while the system is full; otherwise a long full spell would end in
        // a burst of new particles.
        if (!isFull()) m_emitCounter += dt;
        // Emits as many particles as the saved time covers and carries the rest over. At 10 per
        // second and dt = 0.25, two are added and 0.05 s remains, so the average rate does not
        // depend on the frame rate.
        while (!isFull() && m_emitCounter > rate) {
            addParticle();
            m_emitCounter -= rate;
        }
        m_elapsed += dt;
        // Tested after emitting, so the update that passes the duration still adds its particles.
        if (m_config.duration >= 0 && m_elapsed > m_config.duration) stopSystem();
    }
    const ParticleConfig& c = m_config;
    for (size_t i = 0; i < m_particles.size();) {
        Particle& p = m_particles[i];
        p.timeToLive -= dt;
        if (p.timeToLive <= 0) {
            // The last particle fills the gap, which avoids shifting the rest but changes their
            // order. The index is not advanced, because the moved particle has yet to be updated.
            m_particles[i] = m_particles.back();
            m_particles.pop_back();
            continue;
        }
        if (c.emitterMode == 0) {
            // Directions are measured from the emitter's origin. A particle exactly there has no
            // direction, so it gets no radial or tangential pull, only gravity.
            Vec2 radial = p.pos.lengthSquared() > 0 ? p.pos.getNormalized() : Vec2();
            Vec2 tangential(-radial.y, radial.x);
            radial = radial * p.radialAccel;
            tangential = tangential * p.tangentialAccel;
            Vec2 acc = radial + tangential + c.gravity;
            // Velocity is changed before position, so this step already moves with the new
            // velocity.
            p.dir += acc * dt;
            p.pos += p.dir * dt;
        } else {
            p.angle += p.degreesPerSecond * dt;
            p.radius += p.deltaRadius * dt;
            // The position is rebuilt from angle and radius each time, so the source position and
            // its variance have no effect in this mode. Angle 0 with radius 10 lies at (-10, 0).
            p.pos = Vec2(-std::cos(p.angle) * p.radius, -std::sin(p.angle) * p.radius);
        }
        p.color.r += p.deltaColor.r * dt;
        p.color.g += p.deltaColor.g * dt;
        p.color.b += p.deltaColor.b * dt;
        p.color.a += p.deltaColor.a * dt;
        p.size = std::max(0.0f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        ++i;
    }
    // Kept as the last statement because leaving the parent may release the final reference to
    // this object.
    if (!m_active && m_particles.empty() && m_autoRemove && m_parent) removeFromParentAndCleanup(true);
}

void ParticleSystemQuad::updateQuads() {
    m_quads.resize(m_particles.size());
    if (!m_texture) return;
    Vec2 cur = currentPosition();
    // Colours are scaled by alpha only if the texture is premultiplied and the blend takes the
    // source as it is. Full red at alpha 0.5 then becomes 127 in both red and alpha.
    bool premul = m_texture->hasPremultipliedAlpha() && m_config.blend.src == GL_ONE;
    for (size_t i = 0; i < m_particles.size(); ++i) {
        const Particle& p = m_particles[i];
        Vec2 pos = p.pos;
        // Takes back the emitter's movement since the particle's birth. If it was born at x = 100
        // and the emitter is now at 130, the particle is drawn 30 further left in local space and
        // appears to stay behind. GROUPED particles skip this and move with the node.
        if (m_positionType != PositionType::GROUPED) pos = p.pos - (cur - p.startPos);
        float a = clampf(p.color.a, 0, 1);
        float m = premul ? a : 1;
        Color4B col((uint8_t)(clampf(p.color.r, 0, 1) * m * 255), (uint8_t)(clampf(p.color.g, 0, 1) * m * 255),
                    (uint8_t)(clampf(p.color.b, 0, 1) * m * 255), (uint8_t)(a * 255));
        float h = p.size / 2;
        // Negated so that positive rotation turns clockwise with y pointing up: at 90 degrees the
        // top right corner moves to the bottom right.
        float r = -degreesToRadians(p.rotation);
        float cr = std::cos(r), sr = std::sin(r);
        auto corner = [&](float x, float y) { return Vec3(pos.x + x * cr - y * sr, pos.y + x * sr + y * cr, 0); };
        V3F_C4B_T2F_Quad& q = m_quads[i];
        // Texture v is 0 at the top edge and 1 at the bottom, so the first row of the image
        // appears at the top.
        q.bl = {corner(-h, -h), col, Tex2F(0, 1)};
        q.br = {corner(h, -h), col, Tex2F(1, 1)};
        q.tl = {corner(-h, h), col, Tex2F(0, 0)};
        q.tr = {corner(h, h), col, Tex2F(1, 0)};
    }
}

void ParticleSystemQuad::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (!renderer || m_particles.empty() || !m_texture || !m_texture->getName()) return;
    // Must run before the command is set up, since resizing m_quads can move its storage and the
    // command is given its data pointer.
    updateQuads();
    GLProgram* p = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
    QuadCommand* cmd = renderer->commandFor(&m_command, this);
    cmd->init(m_globalZOrder, m_texture->getName(), p, m_config.blend, m_quads.data(), (int)m_quads.size(), transform,
              flags);
    renderer->addCommand(cmd);
}

}  // namespace engine
