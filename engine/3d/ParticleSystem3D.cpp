// ParticleSystem3D: CPU particles in 3-D space, described by a particle script (our own text format,
// docs/particles3d.md); the interface and its contracts: ParticleSystem3D.h.
//
// [SECTION] the script format
// [SECTION] the system
#include "3d/ParticleSystem3D.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "3d/Camera.h"
#include "3d/Draw3D.h"
#include "3d/Math3D.h"
#include "base/Log.h"
#include "platform/FileUtils.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// [SECTION] the script format
// ---------------------------------------------------------------------------------------------
namespace {

// Turns a text script into emitter and affector descriptions, then simulates and draws particles
// from them. Parsing runs from tokenize through a Reader cursor to ParticleScript::parse, which
// hands each nested block to its own function and reports the first error with its line. A system
// copies the script at init; each update ages and moves the live particles, removes the expired
// ones and then emits new ones up to the quota. draw builds one camera-facing quad per particle
// and queues a command per camera view. Positions are in node space or world space depending on
// localSpace, and emit, update and draw have to agree on that.
struct Token {
    std::string text;
    // The line, counted from 1, on which the token starts; error messages quote it.
    int line;
};

std::vector<Token> tokenize(const std::string& s) {
    std::vector<Token> out;
    int line = 1;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        // A '#' starts a comment anywhere, but "//" does so only where a token would begin, so a
        // path such as fx//dot.png stays one word. The newline is left unread for the branch above
        // to count.
        if (c == '#' || (c == '/' && i + 1 < s.size() && s[i + 1] == '/')) {
            while (i < s.size() && s[i] != '\n') ++i;
            continue;
        }
        if (std::isspace((unsigned char)c)) {
            ++i;
            continue;
        }
        if (c == '{' || c == '}') {
            out.push_back({std::string(1, c), line});
            ++i;
            continue;
        }
        // The branches above have dealt with blanks, braces and '#', so this token has at least
        // one character and the outer loop always advances.
        size_t j = i;
        while (j < s.size() && !std::isspace((unsigned char)s[j]) && s[j] != '{' && s[j] != '}' && s[j] != '#') ++j;
        out.push_back({s.substr(i, j - i), line});
        i = j;
    }
    return out;
}

// A cursor over the tokens. word, expect and number move on only when they succeed, which lets
// callers probe for an optional value or a closing brace and then try something else at the same
// place.
class Reader {
public:
    explicit Reader(std::vector<Token> t) : m_t(std::move(t)) {}
    bool done() const { return m_i >= m_t.size(); }
    const Token* peek() const { return done() ? nullptr : &m_t[m_i]; }
    // At the end of the input this gives the last token's line, so an unclosed block still gets a
    // useful position.
    int line() const { return done() ? (m_t.empty() ? 1 : m_t.back().line) : m_t[m_i].line; }
    bool word(std::string& out) {
        // Braces are never words, so a setting with its value left out cannot swallow the end of
        // its block.
        if (done() || m_t[m_i].text == "{" || m_t[m_i].text == "}") return false;
        out = m_t[m_i++].text;
        return true;
    }
    bool expect(const char* s) {
        if (done() || m_t[m_i].text != s) return false;
        ++m_i;
        return true;
    }
    bool number(float& f) {
        if (done()) return false;
        const std::string& s = m_t[m_i].text;
        char* end = nullptr;
        float v = std::strtof(s.c_str(), &end);
        // The whole token must be a finite number: "1.5x", "nan" and a value too large for a float
        // are all refused.
        if (end == s.c_str() || *end || !std::isfinite(v)) return false;
        f = v;
        ++m_i;
        return true;
    }
    // An optional second number (ranges): the first when absent.
    bool range(float& a, float& b) {
        if (!number(a)) return false;
        if (!number(b)) b = a;
        // Bounds may come in either order: "life 2 1" becomes 1 to 2, and "life 2" becomes 2 to 2.
        if (b < a) std::swap(a, b);
        return true;
    }
    bool vec3(Vec3& v) { return number(v.x) && number(v.y) && number(v.z); }
    bool colour(Color4F& c) {
        if (!(number(c.r) && number(c.g) && number(c.b))) return false;
        // Alpha is optional. When the next token is not a number it stays unread and becomes the
        // next setting's name.
        if (!number(c.a)) c.a = 1;
        auto clamp01 = [](float& x) { x = x < 0 ? 0 : x > 1 ? 1 : x; };
        clamp01(c.r);
        clamp01(c.g);
        clamp01(c.b);
        clamp01(c.a);
        return true;
    }

private:
    std::vector<Token> m_t;
    size_t m_i = 0;
};

// Returns false in every case, so a parser can report and leave in one statement; error may be
// null.
bool fail(std::string* error, int line, const std::string& what) {
    if (error) *error = "line " + std::to_string(line) + ": " + what;
    return false;
}

// Reads the shape and its block into e. Settings may come in any order, a repeated one replaces
// the earlier value, and one left out keeps what the descriptor was constructed with.
bool parseEmitter(Reader& r, ParticleEmitterDesc& e, std::string* error) {
    std::string shape;
    if (!r.word(shape)) return fail(error, r.line(), "emitter without a shape");
    if (shape == "point") e.shape = ParticleEmitterDesc::Shape::POINT;
    else if (shape == "box") e.shape = ParticleEmitterDesc::Shape::BOX;
    else if (shape == "sphere") e.shape = ParticleEmitterDesc::Shape::SPHERE;
    else if (shape == "circle") e.shape = ParticleEmitterDesc::Shape::CIRCLE;
    else return fail(error, r.line(), "unknown emitter shape '" + shape + "'");
    if (!r.expect("{")) return fail(error, r.line(), "'{' expected after the emitter shape");
    while (!r.expect("}")) {
        // Taken before the key is read, so an error names the setting's line even after its values
        // have moved the cursor on.
        int line = r.line();
        std::string key;
        // Also ends the loop when the tokens run out: expect and word both fail there, and the
        // block is reported as not closed.
        if (!r.word(key)) return fail(error, line, "emitter not closed");
        bool ok = true;
        if (key == "rate") ok = r.number(e.rate) && e.rate >= 0 && e.rate <= 100000;
        else if (key == "duration") ok = r.number(e.duration) && e.duration >= 0;
        else if (key == "life") ok = r.range(e.lifeMin, e.lifeMax) && e.lifeMin > 0;
        else if (key == "speed") ok = r.range(e.speedMin, e.speedMax);
        else if (key == "size") ok = r.range(e.sizeMin, e.sizeMax) && e.sizeMin >= 0;
        else if (key == "direction") ok = r.vec3(e.direction);
        else if (key == "spread") ok = r.number(e.spread);
        else if (key == "colour" || key == "color") ok = r.colour(e.colour);
        else if (key == "radius") ok = r.number(e.radius) && e.radius >= 0;
        else if (key == "normal") ok = r.vec3(e.normal);
        else if (key == "box") ok = r.vec3(e.box);
        else if (key == "position") ok = r.vec3(e.position);
        else return fail(error, line, "unknown emitter setting '" + key + "'");
        if (!ok) return fail(error, line, "bad value for '" + key + "'");
    }
    // emit normalizes both vectors, and a zero vector has no direction to normalize, so zero
    // becomes straight up.
    if (e.direction.length() == 0) e.direction = Vec3(0, 1, 0);
    if (e.normal.length() == 0) e.normal = Vec3(0, 1, 0);
    return true;
}

bool parseAffector(Reader& r, ParticleAffectorDesc& a, std::string* error) {
    std::string kind;
    if (!r.word(kind)) return fail(error, r.line(), "affector without a kind");
    using K = ParticleAffectorDesc::Kind;
    if (kind == "gravity") a.kind = K::GRAVITY;
    else if (kind == "linear_force") a.kind = K::LINEAR_FORCE;
    else if (kind == "colour" || kind == "color") a.kind = K::COLOUR;
    else if (kind == "scale") a.kind = K::SCALE;
    else if (kind == "rotation") a.kind = K::ROTATION;
    else return fail(error, r.line(), "unknown affector '" + kind + "'");
    if (!r.expect("{")) return fail(error, r.line(), "'{' expected after the affector kind");
    while (!r.expect("}")) {
        int line = r.line();
        std::string key;
        if (!r.word(key)) return fail(error, line, "affector not closed");
        bool ok = true;
        // Each key is tied to the kinds that use it, so "force" inside a scale affector is
        // reported as an unknown setting.
        if (key == "force" && (a.kind == K::GRAVITY || a.kind == K::LINEAR_FORCE)) ok = r.vec3(a.force);
        else if (key == "time" && a.kind == K::COLOUR) {
            float t;
            Color4F c;
            std::string word;
            // One colour key has the form "time 0.5 colour 1 0 0", with an optional alpha. The
            // checks stop at the first failure, so t and c are used only when both were read.
            ok = r.number(t) && r.word(word) && (word == "colour" || word == "color") && r.colour(c);
            if (ok) a.colours.emplace_back(t < 0 ? 0 : t > 1 ? 1 : t, c);
        } else if (key == "rate" && a.kind == K::SCALE) ok = r.number(a.rate);
        else if (key == "speed" && a.kind == K::ROTATION) ok = r.range(a.spinMin, a.spinMax);
        else return fail(error, line, "unknown setting '" + key + "' for affector " + kind);
        if (!ok) return fail(error, line, "bad value for '" + key + "'");
    }
    // update searches the keys in ascending time. The sort is stable so that two keys at the same
    // time keep their script order, which makes a hard step: with green then blue at 0.5, the
    // colour reaches green at 0.5 and continues from blue.
    std::stable_sort(
        a.colours.begin(), a.colours.end(),
        [](const std::pair<float, Color4F>& x, const std::pair<float, Color4F>& y) { return x.first < y.first; });
    return true;
}

}  // namespace

bool ParticleScript::parse(const std::string& text, ParticleScript& out, std::string* error) {
    // Clears what an earlier parse left, so emitters and affectors do not pile up. After a failure
    // out may be partly filled and should not be used.
    out = ParticleScript();
    Reader r(tokenize(text));
    if (!r.expect("system")) return fail(error, r.line(), "a script starts with 'system NAME {'");
    if (!r.word(out.name)) return fail(error, r.line(), "the system has no name");
    if (!r.expect("{")) return fail(error, r.line(), "'{' expected after the system name");
    while (!r.expect("}")) {
        int line = r.line();
        std::string key;
        if (!r.word(key)) return fail(error, line, "the system is not closed");
        if (key == "emitter") {
            if (out.emitters.size() >= 16) return fail(error, line, "more than 16 emitters");
            // The descriptor is added first and filled in place; a failure abandons the whole
            // parse, so the half-read entry does not matter.
            out.emitters.emplace_back();
            if (!parseEmitter(r, out.emitters.back(), error)) return false;
            continue;
        }
        if (key == "affector") {
            if (out.affectors.size() >= 32) return fail(error, line, "more than 32 affectors");
            out.affectors.emplace_back();
            if (!parseAffector(r, out.affectors.back(), error)) return false;
            continue;
        }
        float f = 0;
        std::string w;
        bool ok = true;
        if (key == "quota") {
            ok = r.number(f) && f >= 1 && f <= MAX_QUOTA;
            if (ok) out.quota = (int)f;  // cast only a number the check let through
        } else if (key == "texture") ok = r.word(out.texture);
        else if (key == "blend") ok = r.word(w) && (w == "additive" || w == "alpha"), out.additive = w == "additive";
        else if (key == "local_space") ok = r.word(w) && (w == "true" || w == "false"), out.localSpace = w == "true";
        else return fail(error, line, "unknown system setting '" + key + "'");
        if (!ok) return fail(error, line, "bad value for '" + key + "'");
    }
    if (!r.done()) return fail(error, r.line(), "text after the end of the system");
    if (out.emitters.empty()) return fail(error, r.line(), "the system has no emitter");
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the system
// ---------------------------------------------------------------------------------------------
ParticleSystem3D* ParticleSystem3D::create(const std::string& scriptFile, const std::string& textureFile) {
    std::string text = FileUtils::getInstance()->getStringFromFile(scriptFile);
    // An empty file takes this path too, since only the text is examined.
    if (text.empty()) {
        log("ParticleSystem3D: cannot read %s", scriptFile.c_str());
        return nullptr;
    }
    ParticleScript s;
    std::string err;
    if (!ParticleScript::parse(text, s, &err)) {
        log("ParticleSystem3D: %s: %s", scriptFile.c_str(), err.c_str());
        return nullptr;
    }
    // A texture passed by the caller wins over the one the script names.
    if (!textureFile.empty()) s.texture = textureFile;
    else if (!s.texture.empty() && s.texture[0] != '/') {
        // A relative name is tried beside the script first: "dot.png" named in "fx/fire.txt"
        // becomes "fx/dot.png". If no such file exists, the name stays as written.
        size_t slash = scriptFile.find_last_of('/');
        std::string beside = slash == std::string::npos ? s.texture : scriptFile.substr(0, slash + 1) + s.texture;
        if (FileUtils::getInstance()->isFileExist(beside)) s.texture = beside;
    }
    return createWithScript(s);
}

ParticleSystem3D* ParticleSystem3D::createWithScript(const ParticleScript& script) {
    auto* p = new ParticleSystem3D();
    if (!p->init(script)) {
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

bool ParticleSystem3D::init(const ParticleScript& s) {
    // A copy, so setCircleEmitterNormal changes this system alone.
    m_script = s;
    // One fraction and one clock per emitter, indexed like m_script.emitters; update relies on the
    // sizes matching.
    m_emitAccum.assign(s.emitters.size(), 0);
    m_emitTime.assign(s.emitters.size(), 0);
    Texture2D* t = nullptr;
    if (!s.texture.empty()) {
        t = TextureCache::getInstance()->addImage(s.texture);
        if (!t) log("ParticleSystem3D: %s: texture %s missing, using a soft dot", s.name.c_str(), s.texture.c_str());
    }
    // A missing texture is not an error: the system still starts, drawing soft dots.
    setTexture(t ? t : draw3d::softDot());
    return true;
}

ParticleSystem3D::~ParticleSystem3D() { safeRelease(m_texture); }

// Holds one reference to the texture, which the destructor gives back. With a null texture draw
// returns early.
void ParticleSystem3D::setTexture(Texture2D* t) {
    if (t == m_texture) return;
    safeRetain(t);
    safeRelease(m_texture);
    m_texture = t;
}

void ParticleSystem3D::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

// Restarts the emitters' clocks but keeps live particles; call stopParticleSystem first for an
// empty start.
void ParticleSystem3D::startParticleSystem() {
    m_running3D = true;
    m_paused = false;
    std::fill(m_emitAccum.begin(), m_emitAccum.end(), 0.f);
    std::fill(m_emitTime.begin(), m_emitTime.end(), 0.f);
}

void ParticleSystem3D::stopParticleSystem() {
    m_running3D = false;
    m_paused = false;
    m_particles.clear();
}

void ParticleSystem3D::pauseParticleSystem() {
    // Pausing a stopped system has no effect, and resuming one does not start it, because update
    // checks both flags.
    if (m_running3D) m_paused = true;
}
void ParticleSystem3D::resumeParticleSystem() { m_paused = false; }

// Turns the emission of later particles about axis and gives them a spin between the two limits.
// Particles already alive keep their direction and spin. From here on the script's rotation
// affectors assign no spin, because m_spinSet is checked first.
void ParticleSystem3D::setRotation(const Vec3& axis, float angleDegrees, float spinMin, float spinMax) {
    m_rotAxis = axis.length() > 0 ? axis.getNormalized() : Vec3(0, 0, 1);
    m_rotAngle = angleDegrees;
    m_spinMin = std::min(spinMin, spinMax);
    m_spinMax = std::max(spinMin, spinMax);
    m_spinSet = true;
}

void ParticleSystem3D::setCircleEmitterNormal(const Vec3& n) {
    // A zero vector gives no plane for the circle, so the present normals stay.
    if (n.length() == 0) return;
    for (auto& e : m_script.emitters)
        if (e.shape == ParticleEmitterDesc::Shape::CIRCLE) e.normal = n.getNormalized();
}

// Creates one particle in node space, then converts it to world space unless the script asks for
// local space. The order and number of rnd calls are part of the result: moving, adding or
// dropping one changes the particles a given seed produces.
void ParticleSystem3D::emit(const ParticleEmitterDesc& e, const Mat4& world) {
    Particle p;
    Vec3 local = e.position;
    Vec3 dir = e.direction.getNormalized();
    switch (e.shape) {
        case ParticleEmitterDesc::Shape::POINT:
            break;
        case ParticleEmitterDesc::Shape::BOX: {
            // One draw per statement, in x86-64's order (right to left): ARM evaluates a call's
            // arguments the other way, and a seed must give the same particles on both.
            float rz = rnd(-0.5f, 0.5f), ry = rnd(-0.5f, 0.5f), rx = rnd(-0.5f, 0.5f);
            // The box is centred on the emitter's position: a side of 4 gives offsets from -2 to
            // 2.
            local += Vec3(rx * e.box.x, ry * e.box.y, rz * e.box.z);
            break;
        }
        case ParticleEmitterDesc::Shape::SPHERE: {
            float dz = rnd(-1, 1), dy = rnd(-1, 1), dx = rnd(-1, 1);
            Vec3 d(dx, dy, dz);
            // Three zero draws have no direction, so up stands in for them.
            d = d.length() > 0 ? d.getNormalized() : Vec3(0, 1, 0);
            local += d * (e.radius * rnd(0, 1));
            break;
        }
        case ParticleEmitterDesc::Shape::CIRCLE: {
            Vec3 n = e.normal.getNormalized();
            // Any axis not nearly parallel to n will do, since the cross product of parallel
            // vectors is zero. For n = (0, 1, 0) this takes x and gives u = (0, 0, -1) and v =
            // (-1, 0, 0), so particles start on the rim of a circle in the xz plane.
            Vec3 a = std::fabs(n.x) < 0.9f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
            Vec3 u = n.cross(a).getNormalized(), v = n.cross(u);
            float th = rnd(0, 6.2831853f);
            local += (u * std::cos(th) + v * std::sin(th)) * e.radius;
            break;
        }
    }
    // Spread: a random turn of up to `spread` degrees away from the direction.
    if (e.spread > 0) {
        Vec3 a = std::fabs(dir.x) < 0.9f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
        Vec3 u = dir.cross(a).getNormalized();
        float tilt = rnd(0, e.spread), turn = rnd(0, 6.2831853f);
        // The tilt about u has to act first and the turn about dir second. The other way round,
        // the turn would leave dir where it is and every particle would lean in the same plane. A
        // spread of 30 gives a cone reaching 30 degrees to each side.
        Quat q = Quat::fromAxisAngle(dir, turn) * Quat::fromAxisAngle(u, degreesToRadians(tilt));
        Transform3D t;
        t.r = q;
        Vec3 r = t.toMat4().transformPoint(dir);
        dir = r.getNormalized();
    }
    // Turns both the heading and the start point about the node's origin, so an emitter with an
    // offset position swings round with it.
    if (m_rotAngle != 0) {
        Transform3D t;
        t.r = Quat::fromAxisAngle(m_rotAxis, degreesToRadians(m_rotAngle));
        Mat4 m = t.toMat4();
        dir = m.transformPoint(dir);
        local = m.transformPoint(local);
    }
    Vec3 vel = dir * rnd(e.speedMin, e.speedMax);
    if (m_script.localSpace) {
        p.pos = local;
        p.vel = vel;
    } else {
        p.pos = world.transformPoint(local);
        // Subtracting the transformed origin removes the node's translation from the velocity but
        // keeps its rotation and scale. With the node at (10, 0, 0), a velocity of (0, 5, 0) maps
        // to (10, 5, 0), less (10, 0, 0), which is (0, 5, 0) again.
        Vec3 o = world.transformPoint(Vec3());
        p.vel = world.transformPoint(vel) - o;
    }
    p.life = rnd(e.lifeMin, e.lifeMax);
    p.size = rnd(e.sizeMin, e.sizeMax);
    p.colour = e.colour;
    // Otherwise the spin is left for a rotation affector to assign in update.
    if (m_spinSet) p.spin = rnd(m_spinMin, m_spinMax);
    m_particles.push_back(p);
}

void ParticleSystem3D::update(float dt) {
    // A stopped or paused system neither ages nor emits; draw does not check these flags, so
    // paused particles stay visible.
    if (!m_running3D || m_paused || dt <= 0) return;
    using K = ParticleAffectorDesc::Kind;
    // Ageing and affectors.
    for (auto& p : m_particles) {
        p.age += dt;
        // Age as a fraction of life, from 0 to 1, the scale on which colour keys are given. A life
        // of 0 counts as finished instead of dividing by zero.
        float t = p.life > 0 ? std::min(1.f, p.age / p.life) : 1;
        for (const auto& a : m_script.affectors) {
            switch (a.kind) {
                case K::GRAVITY:
                case K::LINEAR_FORCE:
                    // Both kinds add force times dt to the velocity, without regard to size. The
                    // force acts in the space the particles are stored in, so with local space it
                    // turns with the node.
                    p.vel += a.force * dt;
                    break;
                case K::SCALE:
                    p.size = std::max(0.f, p.size + a.rate * dt);
                    break;
                case K::ROTATION:
                    // A spin of 0 means none assigned yet. The tiny addition keeps a drawn 0 from
                    // looking unassigned and being drawn again on every update.
                    if (p.spin == 0 && !m_spinSet) p.spin = rnd(a.spinMin, a.spinMax) + 1e-6f;
                    break;
                case K::COLOUR: {
                    const auto& c = a.colours;
                    if (c.empty()) break;
                    // Before the first key and after the last the colour is held. Once there is a
                    // key, the affector replaces the emitter's colour on every update.
                    if (t <= c.front().first) p.colour = c.front().second;
                    else if (t >= c.back().first) p.colour = c.back().second;
                    else
                        for (size_t i = 0; i + 1 < c.size(); ++i)
                            if (t >= c[i].first && t <= c[i + 1].first) {
                                float span = c[i + 1].first - c[i].first;
                                // With keys at 0.2 and 0.6 and t at 0.3, f is 0.25, so a red going
                                // from 1 to 0 stands at 0.75. The test guards against two keys at
                                // the same time.
                                float f = span > 0 ? (t - c[i].first) / span : 0;
                                const Color4F &x = c[i].second, &y = c[i + 1].second;
                                p.colour = Color4F(x.r + (y.r - x.r) * f, x.g + (y.g - x.g) * f, x.b + (y.b - x.b) * f,
                                                   x.a + (y.a - x.a) * f);
                                break;
                            }
                    break;
                }
            }
        }
        // Velocity was changed above, so the move already uses this step's forces.
        p.pos += p.vel * dt;
        p.angle += p.spin * dt;
    }
    // Expired particles go before emission, so their places under the quota can be filled in the
    // same update. New particles start at age 0 and first move on the next update.
    m_particles.erase(
        std::remove_if(m_particles.begin(), m_particles.end(), [](const Particle& p) { return p.age >= p.life; }),
        m_particles.end());
    // Emission.
    Mat4 world = getNodeToWorldTransform();
    for (size_t i = 0; i < m_script.emitters.size(); ++i) {
        const auto& e = m_script.emitters[i];
        m_emitTime[i] += dt;
        // A duration of 0 means the emitter never runs out.
        if (e.duration > 0 && m_emitTime[i] > e.duration) continue;
        // Carries fractions between updates, so the rate holds at any frame rate: 20 a second at
        // 0.016 s adds 0.32 a step, and the fourth step reaches 1.28, emits one and keeps 0.28.
        m_emitAccum[i] += e.rate * dt;
        while (m_emitAccum[i] >= 1) {
            m_emitAccum[i] -= 1;
            if ((int)m_particles.size() >= m_script.quota) {
                // The backlog is dropped at the quota; kept, it would burst out as soon as places
                // came free. Emitters earlier in the script get the free places first.
                m_emitAccum[i] = 0;
                break;
            }
            emit(e, world);
        }
    }
}

void ParticleSystem3D::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (!renderer || m_particles.empty() || !m_texture) return;
    static thread_local std::vector<CameraView> views;
    Camera::viewsFor(getCameraMask(), views);
    if (views.empty()) return;
    // The first two rows of the column-major view matrix are the camera's right and up axes in
    // world space. The quads are built once, facing the first view, and the other views share
    // them.
    const float* vm = views.front().view.m;
    Vec3 right(vm[0], vm[4], vm[8]), up(vm[1], vm[5], vm[9]);
    size_t n = m_particles.size();
    m_verts.resize(n * 4);
    m_indices.resize(n * 6);
    float op = getDisplayedOpacity() / 255.f;
    for (size_t i = 0; i < n; ++i) {
        const Particle& p = m_particles[i];
        // World positions are ready to use; local ones follow the node through its current
        // transform.
        Vec3 c = m_script.localSpace ? transform.transformPoint(p.pos) : p.pos;
        float h = p.size * 0.5f, ca = std::cos(degreesToRadians(p.angle)), sa = std::sin(degreesToRadians(p.angle));
        // Rotates the quad within the camera plane: at 90 degrees r points along up and u against
        // right.
        Vec3 r = (right * ca + up * sa) * h, u = (up * ca - right * sa) * h;
        float a = p.colour.a * op;
        // Premultiplied blending scales the background by one minus alpha, so an alpha of 0 keeps
        // it whole and the particle's colour is simply added to it.
        Color4B col((uint8_t)(p.colour.r * a * 255), (uint8_t)(p.colour.g * a * 255), (uint8_t)(p.colour.b * a * 255),
                    m_script.additive ? 0 : (uint8_t)(a * 255));
        V3F_C4B_T2F* v = &m_verts[i * 4];
        // Corners in the order of the quad index pattern: top left, bottom left, top right, bottom right.
        v[0] = {c - r + u, col, Tex2F(0, 0)};
        v[1] = {c - r - u, col, Tex2F(0, 1)};
        v[2] = {c + r + u, col, Tex2F(1, 0)};
        v[3] = {c + r - u, col, Tex2F(1, 1)};
        // Indices are 16-bit and reach i * 4 + 3, so they hold 16384 quads at most; the quota has
        // to stay within that.
        unsigned short b = (unsigned short)(i * 4);
        unsigned short* q = &m_indices[i * 6];
        q[0] = b;
        q[1] = b + 1;
        q[2] = b + 2;
        // The second triangle runs 3, 2, 1, which gives it the same winding as 0, 1, 2.
        q[3] = b + 3;
        q[4] = b + 2;
        q[5] = b + 1;
    }
    // Grown before the loop, because the commands and matrices are passed on by address and a
    // resize would move them.
    if (m_cmds.size() < views.size()) m_cmds.resize(views.size());
    BlendFunc blend = BlendFunc::ALPHA_PREMULTIPLIED;  // premultiplied colours; additive has alpha 0
    for (size_t k = 0; k < views.size(); ++k) {
        auto& slot = m_cmds[k];
        // Copied into the slot because views is shared by later draw calls on this thread, which
        // overwrite it.
        slot.second = views[k].viewProj;
        // The node's transform goes into the command only; the vertices are already in world space
        // and are projected with viewProj alone.
        slot.first.init(m_globalZOrder, views[k].view * transform, flags);
        slot.first.set3D(true);
        slot.first.setTransparent(true);
        const Mat4* vp = &slot.second;
        // Reads the vertex and index members when the command runs, so the system must still be
        // alive and the buffers unchanged by then.
        slot.first.func = [this, vp, blend]() {
            draw3d::texturedTriangles(*vp, m_texture->getName(), blend, m_verts.data(), (int)m_verts.size(),
                                      m_indices.data(), (int)m_indices.size());
        };
        renderer->addCommand(&slot.first);
    }
}

}  // namespace engine
