// Bind3DWorld: CCamera, CBaseLight and the four lights, CBillBoard, CMotionStreak3D,
// CPUParticleSystem3D and CPaletteManager, and the palette methods of CSprite3D.
//
// Meanings of the numbers passed through: camera flags are CameraFlag bits (1 default, 2 user 1,
// ...); billboard modes 0 towards the camera's position, 1 parallel to the view plane, 2 upright;
// spot light angles are radians; SetRotationPU(axis x, y, z, angle in degrees, spin min, spin
// max in degrees per second); CPUParticleSystem3D's flag starts the system at once (default 1).
//
// [SECTION] CCamera
// [SECTION] CBaseLight
// [SECTION] CBillBoard
// [SECTION] CMotionStreak3D
// [SECTION] CPUParticleSystem3D
// [SECTION] CPaletteManager (a singleton that is no engine object: the script object wraps a stand-in Ref)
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
#include "bindings/BindStreak.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

using namespace engine;
using bindcolor::blend;
using bindcolor::pair;
using pyref::Def;
using pyref::Need;
using pyref::Opt;

// ---------------------------------------------------------------------------------------------
// [SECTION] CCamera

namespace camera {
// Two ways of naming a flag meet in this table: GetCameraByFlag takes a bit index, while
// SetCameraFlag and GetCameraFlag work with the bit value itself. Index 1 therefore finds the
// camera that was given flag 2. SetCameraFlag narrows its argument to 16 bits, so any higher bits
// are dropped.
constexpr const char* KIND = "Camera";
using C = Camera;
// clang-format off
PyMethodDef methods[] = {
    PY_S("GetCameraByFlag", "|I", "n -> CCamera | None", "Camera flag index n (default 0): the first camera of the running scene whose flag equals 1 shifted left by n (0 when n >= 32), or None; the returned object is entrusted.", [](Def<unsigned, 0> n) {
        // Turns the index into a bit: 0 gives 1, 3 gives 8, 15 gives 0x8000. Shifting a 32-bit
        // value by 32 or more is undefined in C++, so such an index becomes flag 0 before any
        // shift takes place.
        unsigned flag = n.value >= 32 ? 0u : 1u << n.value;
        // The range test has to come before the cast. Index 16 gives 0x10000, which would be cut
        // to 0 as an unsigned short and looked up as a different flag; here it yields a null
        // camera instead. Flag 0 passes the test and is looked up like the others.
        return as(flag > 0xFFFF ? nullptr : Camera::getCameraByFlag((unsigned short)flag), T_CCamera);
    }),
    PY_S("CreatePerspective", "ffff", "fov, aspect, n, f -> CCamera | None", "Field of view, aspect ratio, near plane, far plane.", [](float fov, float aspect, float n, float f) {
        return asNew(Camera::createPerspective(fov, aspect, n, f), T_CCamera);
    }),
    PY_S("CreateOrthographic", "ffff", "w, h, n, f -> CCamera | None", "Width, height, near plane, far plane.", [](float w, float h, float n, float f) {
        return asNew(Camera::createOrthographic(w, h, n, f), T_CCamera);
    }),
    PY_M("InitPerspective", "ffff", "fov, aspect, n, f", "Re-initialises the object perspective; 1 on success, 0 on failure.", [](C* c, float fov, float aspect, float n, float f) {
        // Works on the camera the script already holds, unlike CreatePerspective, so script
        // references to the object stay good. The engine's success result goes back to the script,
        // and a failure raises nothing here, so callers have to look at it.
        return c->initPerspective(fov, aspect, n, f);
    }),
    PY_M("InitOrthographic", "ffff", "w, h, n, f", "Re-initialises the object orthographic; 1 on success, 0 on failure.", [](C* c, float w, float h, float n, float f) {
        return c->initOrthographic(w, h, n, f);
    }),
    PY_M("SetDepth", "i", "d", "Sets the depth.", [](C* c, int d) { c->setDepth(d); }),
    PY_M("SetCameraFlag", "I", "f", "Sets the camera flag.", [](C* c, unsigned f) { c->setCameraFlag((unsigned short)f); }),
    PY_M("GetCameraFlag", "", "", "The camera flag.", [](C* c) { return (unsigned)c->getCameraFlag(); }),
    PY_M("LookAt", "ffffff", "x, y, z, ux, uy, uz", "Target x, y, z and up vector x, y, z.", [](C* c, float x, float y, float z, float ux, float uy, float uz) {
        // The six floats are split in order: the first three are the point to look at, the last
        // three the up vector. LookAt(0, 0, 0, 0, 1, 0) looks at the origin with y pointing up.
        c->lookAt(Vec3(x, y, z), Vec3(ux, uy, uz));
    }),
    PY_M("ProjectGL", "fff", "x, y, z", "World point to screen point.", [](C* c, float x, float y, float z) { return c->projectGL(Vec3(x, y, z)); }),
    PY_M("UnprojectGL", "fff", "x, y, z", "Screen point with depth to world point.", [](C* c, float x, float y, float z) { return c->unprojectGL(Vec3(x, y, z)); }),
    PY_END,
};
// clang-format on
}  // namespace camera

// ---------------------------------------------------------------------------------------------
// [SECTION] CBaseLight

namespace light {
// This table is attached to CBaseLight alone. The four concrete lights are registered with null
// tables and name CBaseLight as their base, so a method added here is meant for all of them and
// must make sense for each kind.
constexpr const char* KIND = "BaseLight";
// clang-format off
PyMethodDef methods[] = {
    PY_M("IsEnabled", "", "", "1 when enabled, else 0.", [](BaseLight* l) { return l->isEnabled(); }),
    PY_M("SetEnabled", "B", "on", "Sets the enabled.", [](BaseLight* l, bool on) { l->setEnabled(on); }),
    PY_M("SetLightFlag", "I", "f", "Light flag bits matched against the 3D sprites' light masks.", [](BaseLight* l, unsigned f) { l->setLightFlag(f); }),
    PY_END,
};
// clang-format on
}  // namespace light

// ---------------------------------------------------------------------------------------------
// [SECTION] CBillBoard

namespace billboard {
// The mode arrives as a plain integer in the constructor, in both static creators and in SetMode,
// and each time goes through BillBoard::modeFromInt. A new mode therefore needs its number handled
// there, not in these bindings.
constexpr const char* KIND = "BillBoard";
// clang-format off
PyMethodDef methods[] = {
    PY_S("CreateWithFile", "s|ii", "file, mode, fmt -> CBillBoard | None", "File, optional mode and pixel format.", [](const char* file, Def<int, 0> mode, Def<int, -1> fmt) {
        // The pixel format is a global default of Texture2D rather than a parameter of
        // BillBoard::create, so it is remembered here and swapped only around the one call that
        // loads the file.
        auto old = Texture2D::getDefaultAlphaPixelFormat();
        // A negative fmt, which includes the default -1, means that the current global format is
        // used. Format 0 is a real value and does get set, which is why the test is >= 0 and not a
        // test for non-zero.
        if (fmt >= 0) Texture2D::setDefaultAlphaPixelFormat(static_cast<Texture2D::PixelFormat>(fmt.value));
        BillBoard* b = BillBoard::create(file, BillBoard::modeFromInt(mode));
        // Restored under the same condition as the change and before the result is handled, so a
        // failed creation also puts the old format back. Without this step, textures made later
        // would pick up the format asked for by this one billboard.
        if (fmt >= 0) Texture2D::setDefaultAlphaPixelFormat(old);
        return asNew(b, T_CBillBoard);
    }),
    PY_S("CreateWithTexture", "O|i", "t: CTexture2D, mode -> CBillBoard | None", "A new object with texture, or None when it cannot be made.", [](Need<Texture2D> t, Def<int, 0> mode) {
        return asNew(BillBoard::createWithTexture(t.ptr, BillBoard::modeFromInt(mode)), T_CBillBoard);
    }),
    PY_M("SetMode", "i", "mode", "Sets the mode.", [](Sprite* s, int mode) {
        // The receiver is taken as a Sprite, so the cast decides whether it really is a BillBoard.
        // For any other sprite the call does nothing and raises no error.
        if (auto* b = dynamic_cast<BillBoard*>(s)) b->setMode(BillBoard::modeFromInt(mode));
    }),
    PY_END,
};
// clang-format on
}  // namespace billboard

// ---------------------------------------------------------------------------------------------
// [SECTION] CMotionStreak3D

namespace streak3d {
// The shared streak entries come in through MOTION_STREAK_METHODS, and only the sweep axis is
// added here. A change to that macro reaches every table that uses it, so a method meant for the
// 3D streak alone belongs below it.
constexpr const char* KIND = "MotionStreak3D";
using M = MotionStreak3D;
// clang-format off
PyMethodDef methods[] = {
    MOTION_STREAK_METHODS,
    PY_M("SetSweepAxis", "fff", "x, y, z", "Sets the sweep axis.", [](M* m, float x, float y, float z) { m->setSweepAxis(Vec3(x, y, z)); }),
    PY_END,
};
// clang-format on
}  // namespace streak3d

// ---------------------------------------------------------------------------------------------
// [SECTION] CPUParticleSystem3D

namespace particles3d {
// A system can start in two ways: at creation through the start flag, or later through
// StartParticleSystem. Passing 0 as the flag lets a script set rotation or emitter normal before
// the first start.
constexpr const char* KIND = "PUParticleSystem3D";
using P = ParticleSystem3D;
// clang-format off
PyMethodDef methods[] = {
    PY_S("CreateWithMaterial", "ss|B", "script, material, start -> CPUParticleSystem3D | None", "Particle script file, material file, optional flag.", [](const char* script, const char* material, Def<bool, 1> start) {
        ParticleSystem3D* p = ParticleSystem3D::create(script, material);
        // Creation may fail, so the pointer is tested before it is started. A null result still
        // goes on to the return below, which gives the script None.
        if (p && start) p->startParticleSystem();
        return asNew(p, T_CPUParticleSystem3D);
    }),
    PY_M("StartParticleSystem", "", "", "Start particle system.", [](P* p) { p->startParticleSystem(); }),
    PY_M("PauseParticleSystem", "", "", "Pause particle system.", [](P* p) { p->pauseParticleSystem(); }),
    PY_M("ResumeParticleSystem", "", "", "Resume particle system.", [](P* p) { p->resumeParticleSystem(); }),
    PY_M("StopParticleSystem", "", "", "Stop particle system.", [](P* p) { p->stopParticleSystem(); }),
    PY_M("SetRotationPU", "ffffff", "x, y, z, angle, s0, s1", "Sets the rotation PU.", [](P* p, float x, float y, float z, float angle, float s0, float s1) {
        // The first three numbers form the axis and the last three stay separate: SetRotationPU(0,
        // 0, 1, 90, 10, 20) turns 90 degrees about z with a spin between 10 and 20 degrees per
        // second.
        p->setRotation(Vec3(x, y, z), angle, s0, s1);
    }),
    PY_M("SetCircleEmitterNormal", "fff", "x, y, z", "Sets the circle emitter normal.", [](P* p, float x, float y, float z) { p->setCircleEmitterNormal(Vec3(x, y, z)); }),
    PY_END,
};
// clang-format on
}  // namespace particles3d

// ---------------------------------------------------------------------------------------------
// [SECTION] CPaletteManager (a singleton that is no engine object: the script object wraps a stand-in Ref)

class PaletteManagerRef : public Ref {
public:
    // Gives scripts something derived from Ref to hold, since PaletteManager itself is not one.
    // The object carries no palette data: the methods below ignore it and go to PaletteManager
    // directly.
    static PaletteManagerRef* instance() {
        // The initialiser runs once, on the first call, and later calls return the same pointer.
        // This class never deletes the object, so its lifetime does not depend on
        // PaletteManager::destroyInstance.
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
    PY_S("GetInstance", "", " -> CPaletteManager | None", "The instance.", []() {
        PaletteManager::getInstance();
        return as(PaletteManagerRef::instance(), T_CPaletteManager);
    }),
    PY_S("Destroy", "", "", "Destroy.", []() { PaletteManager::destroyInstance(); }),
    PY_M("LoadPalette", "s", "path", "Load palette.", [](PaletteManagerRef*, const char* path) {
        // Fetches the manager anew on each call instead of keeping a pointer, because Destroy may
        // have removed the earlier one while the script still holds its object. The result of
        // addWithConfig is passed back to the script.
        return PaletteManager::getInstance()->addWithConfig(path);
    }),
    PY_M("GetColorCount", "s", "path", "The color count.", [](PaletteManagerRef*, const char* path) {
        // Asks hasInstance first, so a mere query does not go through getInstance when there is no
        // manager. The count is then 0.
        return PaletteManager::hasInstance() ? PaletteManager::getInstance()->getColorCount(path) : 0;
    }),
    PY_END,
};
// clang-format on
}  // namespace palette

namespace {}  // namespace

// Each entry names its script base as a string and supplies a method table and a constructor. A
// null constructor is used for types that scripts do not create directly, and a null table for
// types that add no methods of their own.
void Add3DWorldTypes(SpecTable& t) {
    addType(
        t, "CCamera", "CNode", camera::methods,
        PY_CTOR("Camera", "", "",
                "A camera. Raises Exception(\"Camera\") when the arguments do not parse or the object cannot be made.",
                []() { return Camera::create(); }));
    addType(t, "CBaseLight", "CNode", light::methods, nullptr);
    // Marks the shared light base as no attribute of the module. It remains in the table because
    // the four lights below refer to it by name.
    t["CBaseLight"].moduleAttr = false;
    addType(t, "CDirectionLight", "CBaseLight", nullptr,
            PY_CTOR("DirectionLight", "fffBBB", "x, y, z, r, g, b",
                    "A directional light. Raises Exception(\"DirectionLight\") when the arguments do not parse or the "
                    "object cannot be made.",
                    [](float x, float y, float z, U8 r, U8 g, U8 b) {
                        return DirectionLight::create(Vec3(x, y, z), Color3B(r, g, b));
                    }));
    addType(t, "CAmbientLight", "CBaseLight", nullptr,
            PY_CTOR("AmbientLight", "BBB", "r, g, b",
                    "An ambient light. Raises Exception(\"AmbientLight\") when the arguments do not parse or the "
                    "object cannot be made.",
                    [](U8 r, U8 g, U8 b) { return AmbientLight::create(Color3B(r, g, b)); }));
    addType(t, "CPointLight", "CBaseLight", nullptr,
            PY_CTOR("PointLight", "fffBBBf", "x, y, z, r, g, b, range",
                    "A point light. Raises Exception(\"PointLight\") when the arguments do not parse or the object "
                    "cannot be made.",
                    [](float x, float y, float z, U8 r, U8 g, U8 b, float range) {
                        return PointLight::create(Vec3(x, y, z), Color3B(r, g, b), range);
                    }));
    addType(t, "CSpotLight", "CBaseLight", nullptr,
            PY_CTOR("SpotLight", "ffffffBBBfff", "dx, dy, dz, x, y, z, r, g, b, inner, outer, range",
                    "A spot light. Raises Exception(\"SpotLight\") when the arguments do not parse or the object "
                    "cannot be made.",
                    [](float dx, float dy, float dz, float x, float y, float z, U8 r, U8 g, U8 b, float inner,
                       float outer, float range) {
                        // Direction comes first and position second, whereas a point light begins
                        // with its position. All six are plain floats, so swapping the two groups
                        // would raise no error and merely light the wrong place.
                        return SpotLight::create(Vec3(dx, dy, dz), Vec3(x, y, z), Color3B(r, g, b), inner, outer,
                                                 range);
                    }));
    addType(t, "CBillBoard", "CSprite", billboard::methods,
            PY_CTOR("BillBoard", "|i", "mode",
                    "A billboard sprite. Raises Exception(\"BillBoard\") when the arguments do not parse or the object "
                    "cannot be made.",
                    [](Def<int, 0> mode) { return BillBoard::create(BillBoard::modeFromInt(mode)); }));
    addType(t, "CMotionStreak3D", "CNode", streak3d::methods,
            PY_CTOR("MotionStreak3D", "", "",
                    "A 3D motion streak. Raises Exception(\"MotionStreak3D\") when the arguments do not parse or the "
                    "object cannot be made.",
                    []() { return MotionStreak3D::create(); }));
    addType(t, "CPUParticleSystem3D", "CNode", particles3d::methods,
            PY_CTOR("PUParticleSystem3D", "s|B", "script, start",
                    "A 3D particle system (script-file based). Raises Exception(\"PUParticleSystem3D\") when the "
                    "arguments do not parse or the object cannot be made.",
                    [](const char* script, Def<bool, 1> start) -> ParticleSystem3D* {
                        ParticleSystem3D* p = ParticleSystem3D::create(script);
                        // Same start rule as in CreateWithMaterial, but for a system made from the
                        // script file alone. A null pointer is returned unstarted, which is how
                        // the constructor learns of the failure.
                        if (p && start) p->startParticleSystem();
                        return p;
                    }));
    // It has neither a base nor a constructor: scripts get the object from
    // CPaletteManager.GetInstance.
    addType(t, "CPaletteManager", nullptr, palette::methods, nullptr);
}
