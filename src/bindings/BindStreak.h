// BindStreak: the methods the 2-D and the 3-D motion streak share (the two engine classes have the
// same interface but no common base), written once for both method tables. Inside a table whose
// namespace defines M (the streak class) and KIND (its warning name):
//
//   PyMethodDef methods[] = {MOTION_STREAK_METHODS, PY_M("SetSweepAxis", ...), PY_END};
#pragma once
#include <string>

#include "bindings/BindColor.h"
#include "bindings/BindCommon.h"
#include "renderer/Texture2D.h"

// clang-format off
#define MOTION_STREAK_METHODS \
    PY_M("InitWithFile", "sfff|iii", "file, fade, minSeg, stroke, r, g, b", "Texture file, fade time, minimum segment, stroke width, optional colour r, g, b.", [](M* m, const char* file, float fade, float minSeg, float stroke, C255 r, C255 g, C255 b) { \
        return m->initWithFade(fade, minSeg, stroke, bindcolor::rgb(r, g, b), std::string(file)); \
    }), \
    PY_M("InitWithTexture", "Offf|iii", "t: CTexture2D, fade, minSeg, stroke, r, g, b", "Re-initialises the object with texture; 1 on success, 0 on failure.", [](M* m, pyref::Need<engine::Texture2D> t, float fade, float minSeg, float stroke, C255 r, C255 g, C255 b) { \
        return m->initWithFade(fade, minSeg, stroke, bindcolor::rgb(r, g, b), t.ptr); \
    }), \
    PY_M("SetColor", "BBB", "r, g, b", "Sets the color.", [](M* m, U8 r, U8 g, U8 b) { m->tintWithColor(engine::Color3B(r, g, b)); }), \
    PY_M("SetBlendFunc", "II", "s, d", "Sets the blend func.", [](M* m, unsigned s, unsigned d) { m->setBlendFunc(bindcolor::blend(s, d)); }), \
    PY_MT("GetBlendFunc", "getBlendFunc", "", "", "The blend func.", [](M* m) { return bindcolor::pair(m->getBlendFunc()); }), \
    PY_M("SetTexture", "O", "t: CTexture2D", "Sets the texture.", [](M* m, pyref::Need<engine::Texture2D> t) { m->setTexture(t.ptr); }), \
    PY_MT("GetTexture", "getTexture", "", " -> CTexture2D | None", "The texture.", [](M* m) { return as(m->getTexture(), T_CTexture2D); }), \
    PY_M("Reset", "", "", "Reset.", [](M* m) { m->reset(); }), \
    PY_M("SetStroke", "f", "w", "Sets the stroke.", [](M* m, float w) { m->setStroke(w); })
// clang-format on
