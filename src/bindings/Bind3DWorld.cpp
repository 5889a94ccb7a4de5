// Bind3DWorld: CCamera, CBaseLight and the four lights, CBillBoard, CMotionStreak3D,
// CPUParticleSystem3D and CPaletteManager, and the palette methods of CSprite3D.
//
// Meanings of the numbers passed through: camera flags are CameraFlag bits (1 default, 2 user 1,
// ...); billboard modes 0 towards the camera's position, 1 parallel to the view plane, 2 upright;
// spot light angles are radians; SetRotationPU(axis x, y, z, angle in degrees, spin min, spin
// max in degrees per second); CPUParticleSystem3D's flag starts the system at once (default 1).
#include <cstdio>
#include <string>

#include "2d/Sprite.h"
#include "3d/BillBoard.h"
#include "3d/Camera.h"
#include "3d/Light3D.h"
#include "3d/MotionStreak3D.h"
#include "3d/PaletteManager.h"
#include "3d/ParticleSystem3D.h"
#include "3d/Sprite3D.h"
#include "base/Director.h"
#include "bindings/BindColor.h"
#include "bindings/BindCommon.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

using namespace engine;
using bindcolor::blend;
using bindcolor::pair;
using pyref::Def;
using pyref::Need;
using pyref::Opt;
using U8 = unsigned char;

namespace {

Color3B rgb(int r, int g, int b) { return Color3B(bindcolor::byte(r), bindcolor::byte(g), bindcolor::byte(b)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// CCamera

namespace camera {
constexpr const char* KIND = "Camera";
using C = Camera;
// clang-format off
PyMethodDef methods[] = {
    PY_S("GetCameraByFlag", "|I", [](Def<unsigned, 0> n) {
        unsigned flag = n.value >= 32 ? 0u : 1u << n.value;
        return as(flag > 0xFFFF ? nullptr : Camera::getCameraByFlag((unsigned short)flag), T_CCamera);
    }),
    PY_S("CreatePerspective", "ffff", [](float fov, float aspect, float n, float f) {
        return asNew(Camera::createPerspective(fov, aspect, n, f), T_CCamera);
    }),
    PY_S("CreateOrthographic", "ffff", [](float w, float h, float n, float f) {
        return asNew(Camera::createOrthographic(w, h, n, f), T_CCamera);
    }),
    PY_M("InitPerspective", "ffff", [](C* c, float fov, float aspect, float n, float f) {
        return c->initPerspective(fov, aspect, n, f);
    }),
    PY_M("InitOrthographic", "ffff", [](C* c, float w, float h, float n, float f) {
        return c->initOrthographic(w, h, n, f);
    }),
    PY_M("SetDepth", "i", [](C* c, int d) { c->setDepth(d); }),
    PY_M("SetCameraFlag", "I", [](C* c, unsigned f) { c->setCameraFlag((unsigned short)f); }),
    PY_M("GetCameraFlag", "", [](C* c) { return (unsigned)c->getCameraFlag(); }),
    PY_M("LookAt", "ffffff", [](C* c, float x, float y, float z, float ux, float uy, float uz) {
        c->lookAt(Vec3(x, y, z), Vec3(ux, uy, uz));
    }),
    PY_M("ProjectGL", "fff", [](C* c, float x, float y, float z) { return c->projectGL(Vec3(x, y, z)); }),
    PY_M("UnprojectGL", "fff", [](C* c, float x, float y, float z) { return c->unprojectGL(Vec3(x, y, z)); }),
    PY_END,
};
// clang-format on
}  // namespace camera

// ---------------------------------------------------------------------------------------------
// CBaseLight

namespace light {
constexpr const char* KIND = "BaseLight";
// clang-format off
PyMethodDef methods[] = {
    PY_M("IsEnabled", "", [](BaseLight* l) { return l->isEnabled(); }),
    PY_M("SetEnabled", "B", [](BaseLight* l, bool on) { l->setEnabled(on); }),
    PY_M("SetLightFlag", "I", [](BaseLight* l, unsigned f) { l->setLightFlag(f); }),
    PY_END,
};
// clang-format on
}  // namespace light

// ---------------------------------------------------------------------------------------------
// CBillBoard

namespace billboard {
constexpr const char* KIND = "BillBoard";
// clang-format off
PyMethodDef methods[] = {
    PY_S("CreateWithFile", "s|ii", [](const char* file, Def<int, 0> mode, Def<int, -1> fmt) {
        auto old = Texture2D::getDefaultAlphaPixelFormat();
        if (fmt >= 0) Texture2D::setDefaultAlphaPixelFormat(static_cast<Texture2D::PixelFormat>(fmt.value));
        BillBoard* b = BillBoard::create(file, BillBoard::modeFromInt(mode));
        if (fmt >= 0) Texture2D::setDefaultAlphaPixelFormat(old);
        return asNew(b, T_CBillBoard);
    }),
    PY_S("CreateWithTexture", "O|i", [](Need<Texture2D> t, Def<int, 0> mode) {
        return asNew(BillBoard::createWithTexture(t.ptr, BillBoard::modeFromInt(mode)), T_CBillBoard);
    }),
    PY_M("SetMode", "i", [](Sprite* s, int mode) {
        if (auto* b = dynamic_cast<BillBoard*>(s)) b->setMode(BillBoard::modeFromInt(mode));
    }),
    PY_END,
};
// clang-format on
}  // namespace billboard

// ---------------------------------------------------------------------------------------------
// CMotionStreak3D

namespace streak3d {
constexpr const char* KIND = "MotionStreak3D";
using M = MotionStreak3D;
using C255 = Def<int, 255>;
// clang-format off
PyMethodDef methods[] = {
    PY_M("InitWithFile", "sfff|iii", [](M* m, const char* file, float fade, float minSeg, float stroke, C255 r, C255 g,
                                        C255 b) { return m->initWithFade(fade, minSeg, stroke, rgb(r, g, b), std::string(file)); }),
    PY_M("InitWithTexture", "Offf|iii", [](M* m, Need<Texture2D> t, float fade, float minSeg, float stroke, C255 r,
                                           C255 g, C255 b) { return m->initWithFade(fade, minSeg, stroke, rgb(r, g, b), t.ptr); }),
    PY_M("SetColor", "BBB", [](M* m, U8 r, U8 g, U8 b) { m->tintWithColor(Color3B(r, g, b)); }),
    PY_M("SetBlendFunc", "II", [](M* m, unsigned s, unsigned d) { m->setBlendFunc(blend(s, d)); }),
    PY_MT("GetBlendFunc", "getBlendFunc", "", [](M* m) { return pair(m->getBlendFunc()); }),
    PY_M("SetTexture", "O", [](M* m, Need<Texture2D> t) { m->setTexture(t.ptr); }),
    PY_MT("GetTexture", "getTexture", "", [](M* m) { return as(m->getTexture(), T_CTexture2D); }),
    PY_M("Reset", "", [](M* m) { m->reset(); }),
    PY_M("SetStroke", "f", [](M* m, float w) { m->setStroke(w); }),
    PY_M("SetSweepAxis", "fff", [](M* m, float x, float y, float z) { m->setSweepAxis(Vec3(x, y, z)); }),
    PY_END,
};
// clang-format on
}  // namespace streak3d

// ---------------------------------------------------------------------------------------------
// CPUParticleSystem3D

namespace particles3d {
constexpr const char* KIND = "PUParticleSystem3D";
using P = ParticleSystem3D;
// clang-format off
PyMethodDef methods[] = {
    PY_S("CreateWithMaterial", "ss|B", [](const char* script, const char* material, Def<bool, 1> start) {
        ParticleSystem3D* p = ParticleSystem3D::create(script, material);
        if (p && start) p->startParticleSystem();
        return asNew(p, T_CPUParticleSystem3D);
    }),
    PY_M("StartParticleSystem", "", [](P* p) { p->startParticleSystem(); }),
    PY_M("PauseParticleSystem", "", [](P* p) { p->pauseParticleSystem(); }),
    PY_M("ResumeParticleSystem", "", [](P* p) { p->resumeParticleSystem(); }),
    PY_M("StopParticleSystem", "", [](P* p) { p->stopParticleSystem(); }),
    PY_M("SetRotationPU", "ffffff", [](P* p, float x, float y, float z, float angle, float s0, float s1) {
        p->setRotation(Vec3(x, y, z), angle, s0, s1);
    }),
    PY_M("SetCircleEmitterNormal", "fff", [](P* p, float x, float y, float z) { p->setCircleEmitterNormal(Vec3(x, y, z)); }),
    PY_END,
};
// clang-format on
}  // namespace particles3d

// ---------------------------------------------------------------------------------------------
// CPaletteManager (a singleton that is no engine object: the script object wraps a stand-in Ref)

class PaletteManagerRef : public Ref {
public:
    static PaletteManagerRef* instance() {
        static PaletteManagerRef* s = [] {
            auto* r = new PaletteManagerRef();
            return r;
        }();
        return s;
    }
};

namespace palette {
constexpr const char* KIND = "PaletteManager";
// clang-format off
PyMethodDef methods[] = {
    PY_S("GetInstance", "", []() {
        PaletteManager::getInstance();
        return as(PaletteManagerRef::instance(), T_CPaletteManager);
    }),
    PY_S("Destroy", "", []() { PaletteManager::destroyInstance(); }),
    PY_M("LoadPalette", "s", [](PaletteManagerRef*, const char* path) {
        return PaletteManager::getInstance()->addWithConfig(path);
    }),
    PY_M("GetColorCount", "s", [](PaletteManagerRef*, const char* path) {
        return PaletteManager::hasInstance() ? PaletteManager::getInstance()->getColorCount(path) : 0;
    }),
    PY_END,
};
// clang-format on
}  // namespace palette

namespace {
void addType(SpecTable& t, const char* name, const char* base, PyMethodDef* methods, initproc init) {
    PyRefTypeSpec s;
    s.scriptName = name;
    s.base = base;
    s.methods = methods;
    s.init = init;
    t[name] = s;
}
}  // namespace

void Add3DWorldTypes(SpecTable& t) {
    addType(t, "CCamera", "CNode", camera::methods, PY_CTOR("Camera", "", []() { return Camera::create(); }));
    addType(t, "CBaseLight", "CNode", light::methods, nullptr);
    t["CBaseLight"].moduleAttr = false;
    addType(t, "CDirectionLight", "CBaseLight", nullptr,
            PY_CTOR("DirectionLight", "fffBBB", [](float x, float y, float z, U8 r, U8 g, U8 b) {
                return DirectionLight::create(Vec3(x, y, z), Color3B(r, g, b));
            }));
    addType(t, "CAmbientLight", "CBaseLight", nullptr,
            PY_CTOR("AmbientLight", "BBB", [](U8 r, U8 g, U8 b) { return AmbientLight::create(Color3B(r, g, b)); }));
    addType(t, "CPointLight", "CBaseLight", nullptr,
            PY_CTOR("PointLight", "fffBBBf", [](float x, float y, float z, U8 r, U8 g, U8 b, float range) {
                return PointLight::create(Vec3(x, y, z), Color3B(r, g, b), range);
            }));
    addType(t, "CSpotLight", "CBaseLight", nullptr,
            PY_CTOR("SpotLight", "ffffffBBBfff",
                    [](float dx, float dy, float dz, float x, float y, float z, U8 r, U8 g, U8 b, float inner,
                       float outer, float range) {
                        return SpotLight::create(Vec3(dx, dy, dz), Vec3(x, y, z), Color3B(r, g, b), inner, outer,
                                                 range);
                    }));
    addType(t, "CBillBoard", "CSprite", billboard::methods, PY_CTOR("BillBoard", "|i", [](Def<int, 0> mode) {
                return BillBoard::create(BillBoard::modeFromInt(mode));
            }));
    addType(t, "CMotionStreak3D", "CNode", streak3d::methods,
            PY_CTOR("MotionStreak3D", "", []() { return MotionStreak3D::create(); }));
    addType(t, "CPUParticleSystem3D", "CNode", particles3d::methods,
            PY_CTOR("PUParticleSystem3D", "s|B", [](const char* script, Def<bool, 1> start) -> ParticleSystem3D* {
                ParticleSystem3D* p = ParticleSystem3D::create(script);
                if (p && start) p->startParticleSystem();
                return p;
            }));
    addType(t, "CPaletteManager", nullptr, palette::methods, nullptr);
}
