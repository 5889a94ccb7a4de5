// BindSprite: CSprite, CTexture2D, CSpriteBatchNode, CSpriteFrame, CSpriteFrameCache and
// CTextureCache.
//
// [SECTION] CSprite
// [SECTION] CTexture2D
// [SECTION] CSpriteBatchNode, CSpriteFrame
// [SECTION] CSpriteFrameCache, CTextureCache
#include <memory>

#include "2d/Sprite.h"
#include "2d/SpriteBatchNode.h"
#include "2d/SpriteFrame.h"
#include "2d/SpriteFrameCache.h"
#include "base/Director.h"
#include "base/Log.h"
#include "bindings/BindColor.h"
#include "bindings/BindCommon.h"
#include "bindings/BindTexture.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "script/ScriptDispatch.h"

using namespace engine;
using pyref::Def;
using pyref::Need;

namespace {

using bindtexture::PixelFormatScope;
using bindtexture::zero;

// The scope is a named local so that it lasts until Sprite::create has returned; an unnamed one
// would end before the load. With width and height 0 the whole image is used and x and y are
// ignored: (file, -1, 10, 20, 0, 0) gives the full image, while (file, -1, 10, 20, 32, 32) gives
// the 32 by 32 rectangle at (10, 20).
Sprite* spriteFromFile(const char* file, int fmt, float x, float y, float w, float h) {
    PixelFormatScope scope(fmt);
    return zero(w, h) ? Sprite::create(file) : Sprite::create(file, Rect(x, y, w, h));
}
// The rotated flag reaches the engine only together with a rectangle. With width and height 0 the
// whole texture is shown and rotated, x and y are all dropped.
Sprite* spriteFromTexture(Texture2D* t, bool rotated, float x, float y, float w, float h) {
    return zero(w, h) ? Sprite::createWithTexture(t) : Sprite::createWithTexture(t, Rect(x, y, w, h), rotated);
}

// A loader callback: a function or a bound method; anything else is refused with
// "Can't call <method>". Null when refused.
std::shared_ptr<ScriptTarget> callbackFor(PyObject* cb, const char* method) {
    // The target is shared because the loader's lambda outlives the binding call that makes it.
    // The lambda holds a copy of the pointer, and the script callback goes when the last copy
    // does.
    auto t = std::make_shared<ScriptTarget>();
    // Null and None are turned away before set sees them. A refusal is only logged and raises no
    // Python error, so a caller that gets null just returns and the script carries on as after a
    // normal call.
    if (!cb || cb == Py_None || !t->set(cb, ScriptTarget::kDirectorHook)) {
        engine::log("Can't call %s", method);
        return nullptr;
    }
    return t;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] CSprite

namespace sprite {
// KIND is the class name without the leading C of the script type, and matches the name given to
// PY_CTOR for the same type at the end. Keep the two alike when renaming.
constexpr const char* KIND = "Sprite";
using S = Sprite;
// clang-format off
PyMethodDef methods[] = {
    PY_S("CreateWithFile", "s|iffff", "file, fmt, x, y, width, height -> CSprite | None", "A sprite of an image file (through the packs), or None when it cannot be loaded. fmt: a pixel format for the load (-1 keeps the default); a rectangle of the image, or all of it when width and height are 0.", [](const char* f, Def<int, -1> fmt, F0 x, F0 y, F0 w, F0 h) {
        // Only the file name is required. CreateWithFile(f) arrives as fmt -1 and four zeros,
        // which means the default format and the whole image.
        return asNew(spriteFromFile(f, fmt, x, y, w, h), T_CSprite);
    }),
    PY_S("CreateWithTexture", "O|Bffff", "texture: CTexture2D, rotated, x, y, width, height -> CSprite | None", "A sprite of a texture, optionally a rotated rectangle of it (all of it when width and height are 0); None when it cannot be made. A None or unbound texture raises SystemError.", [](Need<Texture2D> t, B0 rot, F0 x, F0 y, F0 w, F0 h) {
        // The second argument is the rotated flag, where CreateWithFile has the pixel format. A 32
        // by 32 rectangle at (10, 20) is therefore CreateWithTexture(t, 0, 10, 20, 32, 32).
        return asNew(spriteFromTexture(t, rot, x, y, w, h), T_CSprite);
    }),
    PY_S("CreateWithSpriteFrame", "O", "frame: CSpriteFrame -> CSprite | None", "A sprite showing a sprite frame, or None when it cannot be made.", [](Need<SpriteFrame> f) { return asNew(Sprite::createWithSpriteFrame(f), T_CSprite); }),
    PY_S("CreateWithSpriteFrameName", "s", "name -> CSprite | None", "A sprite showing the frame of that name from the sprite frame cache, or None when there is none.", [](const char* n) { return asNew(Sprite::createWithSpriteFrameName(n), T_CSprite); }),
    PY_M("InitWithFile", "s|iffff", "file, fmt, x, y, width, height", "Shows another image file (arguments as CreateWithFile); 1 on success, 0 on failure.", [](S* s, const char* f, Def<int, -1> fmt, F0 x, F0 y, F0 w, F0 h) {
        // This repeats the choice made in spriteFromFile on an existing sprite. The result is
        // worked out before scope is destroyed, so the format still holds during the load.
        PixelFormatScope scope(fmt);
        return zero(w, h) ? s->initWithFile(f) : s->initWithFile(f, Rect(x, y, w, h));
    }),
    PY_M("InitWithTexture", "O|Bffff", "texture: CTexture2D, rotated, x, y, width, height", "Shows another texture (arguments as CreateWithTexture); 1 on success, 0 on failure.", [](S* s, Need<Texture2D> t, B0 rot, F0 x, F0 y, F0 w, F0 h) {
        // Same rule as spriteFromTexture: rot counts only when a rectangle is given. The result is
        // the engine's success flag, not a new sprite.
        return zero(w, h) ? s->initWithTexture(t) : s->initWithTexture(t, Rect(x, y, w, h), rot);
    }),
    PY_M("InitWithSpriteFrame", "O", "frame: CSpriteFrame", "Shows another sprite frame; 1 on success, 0 on failure.", [](S* s, Need<SpriteFrame> f) { return s->initWithSpriteFrame(f); }),
    PY_M("InitWithSpriteFrameName", "s", "name", "Shows the cached sprite frame of that name; 1 on success, 0 on failure.", [](S* s, const char* n) { return s->initWithSpriteFrameName(n); }),
    PY_M("SetBlendFunc", "II", "source, destination", "Sets the blend function as two GL constants (source, destination factor).", [](S* s, unsigned a, unsigned b) { s->setBlendFunc(bindcolor::blend(a, b)); }),
    PY_MT("GetBlendFunc", "getBlendFunc", "", "", "The blend function as GL constants (source, destination).", [](S* s) { return bindcolor::pair(s->getBlendFunc()); }),
    PY_M("SetTexture", "O", "texture: CTexture2D", "Shows another texture. A None or unbound texture raises SystemError.", [](S* s, Need<Texture2D> t) { s->setTexture(t.ptr); }),
    PY_MT("GetTexture", "getTexture", "", " -> CTexture2D | None", "The texture shown; None when there is none.", [](S* s) { return as(s->getTexture(), T_CTexture2D); }),
    PY_M("SetTextureRect", "ffff", "x, y, width, height", "Shows this rectangle of the texture (texture pixels).", [](S* s, float x, float y, float w, float h) { s->setTextureRect(Rect(x, y, w, h)); }),
    PY_MT("GetTextureRect", "getTextureRect", "", "", "The rectangle of the texture shown (x, y, width, height).", [](S* s) { return s->getTextureRect(); }),
    PY_M("SetSpriteFrame", "O", "frame: CSpriteFrame", "Shows a sprite frame. A None or unbound frame raises SystemError.", [](S* s, Need<SpriteFrame> f) { s->setSpriteFrame(f.ptr); }),
    PY_M("SetFlippedX", "B", "flipped", "Mirrors the image left to right (1) or not (0).", [](S* s, bool on) { s->setFlippedX(on); }),
    PY_MT("IsFlippedX", "isFlippedX", "", "", "1 when the image is mirrored left to right, else 0.", [](S* s) { return s->isFlippedX(); }),
    PY_M("SetFlippedY", "B", "flipped", "Mirrors the image top to bottom (1) or not (0).", [](S* s, bool on) { s->setFlippedY(on); }),
    PY_MT("IsFlippedY", "isFlippedY", "", "", "1 when the image is mirrored top to bottom, else 0.", [](S* s) { return s->isFlippedY(); }),
    PY_MT("GetSourceColorRect", "getSourceColorRect", "", "", "The source colour rectangle (x, y, width, height) copied from the sprite frame it shows.", [](S* s) { return s->getSourceColorRect(); }),
    PY_MT("SetFixStrechTexel", "setFixStrechTexel", "|B", "on", "Switches the sprite's stretch-texel correction (default 1).", [](S* s, Def<unsigned char, 1> on) { s->setStretchTexel(on.value != 0); }),
    PY_M("SetForce3DQueue", "B", "on", "Forces the sprite into the engine's 3D render queue.", [](S* s, bool on) { s->setForce3DQueue(on); }),
    PY_END,
};
// clang-format on
}  // namespace sprite

// ---------------------------------------------------------------------------------------------
// [SECTION] CTexture2D

namespace texture {
constexpr const char* KIND = "Texture2D";
using T = Texture2D;
// clang-format off
PyMethodDef methods[] = {
    PY_MT("GetContentSize", "getContentSize", "", "", "The texture's size (width, height) in points (its pixels divided by the content scale).", [](T* t) { return t->getContentSize(); }),
    PY_MT("GetContentSizeInPixels", "getContentSizeInPixels", "", "", "The texture's size (width, height) in pixels.", [](T* t) { return t->getContentSizeInPixels(); }),
    PY_MT("GetName", "getName", "", "", "The GL texture name (id); 0 when the texture has none.", [](T* t) { return (unsigned)t->getName(); }),
    PY_M("SetTexParamsAntiAlias", "B", "on", "True: linear filtering; false: nearest.", [](T* t, bool on) {
        // One filter serves for both shrinking and enlarging. The call also sets both wrap modes
        // to clamp, so a wrap or mipmap filter set earlier through SetTexParams is lost; call that
        // one afterwards if both are needed.
        GLuint f = on ? GL_LINEAR : GL_NEAREST;
        t->setTexParameters(Texture2D::TexParams{f, f, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE});
    }),
    PY_M("SetTexParams", "IIII", "mi, ma, s, w", "Minification filter, magnification filter, wrap S, wrap T (GL constants).", [](T* t, unsigned mi, unsigned ma, unsigned s, unsigned w) {
        // The four values go to the engine unchecked and in the field order of TexParams:
        // minification, magnification, wrap S, wrap T. Swapping two of them compiles just as well,
        // since all are plain unsigned numbers.
        t->setTexParameters(Texture2D::TexParams{mi, ma, s, w});
    }),
    PY_MT("GetPixel", "getPixel", "II", "x, y", "Colour of the texel at (x, y) as (r, g, b, a).", [](T* t, unsigned x, unsigned y) { return t->getPixel(x, y); }),
    PY_END,
};
// clang-format on
}  // namespace texture

// ---------------------------------------------------------------------------------------------
// [SECTION] CSpriteBatchNode, CSpriteFrame

namespace batch {
constexpr const char* KIND = "SpriteBatchNode";
// clang-format off
PyMethodDef methods[] = {
    PY_MT("GetTexture", "getTexture", "", " -> CTexture2D | None", "The texture all the batch's sprites draw from; None when it has none.", [](SpriteBatchNode* b) { return as(b->getTexture(), T_CTexture2D); }),
    PY_M("SetTexture", "O", "t: CTexture2D | None", "Sets the texture all the batch's sprites draw from; None is ignored.", [](SpriteBatchNode* b, Texture2D* t) { if (t) b->setTexture(t); }),
    PY_END,
};
// clang-format on
}  // namespace batch

namespace frame {
// Retain and Release work on the engine's count, not on Python's, and do nothing on a wrapper
// without an object. From a count of 1, Release changes nothing; after a Retain the count is 2 and
// one Release brings it back to 1. Scripts should pair the two, because an extra Retain keeps the
// frame alive after its wrapper is gone.
constexpr const char* KIND = "SpriteFrame";
// clang-format off
PyMethodDef methods[] = {
    PY_MU("Retain", "", "", "One more engine reference.", [](PY_RefBase* w) { if (w->m_pRef) w->m_pRef->retain(); }),
    // The link's own reference is never given away (the wrapper still points at the object).
    PY_MU("Release", "", "", "One engine reference less.", [](PY_RefBase* w) { if (w->m_pRef && w->m_pRef->getReferenceCount() > 1) w->m_pRef->release(); }),
    PY_END,
};
// clang-format on
}  // namespace frame

// ---------------------------------------------------------------------------------------------
// [SECTION] CSpriteFrameCache, CTextureCache

namespace framecache {
// Adding and looking up frames act on the cache at once, but RemoveUnusedSpriteFrames only sets
// bit 0x1 in the director's mask. A frame that is put to use before the pass ends is therefore no
// longer unused when the director looks.
constexpr const char* KIND = "SpriteFrameCache";
using C = SpriteFrameCache;
// clang-format off
PyMethodDef methods[] = {
    PY_S("GetInstance", "", " -> CSpriteFrameCache | None", "The sprite frame cache (one for the game).", []() { return as(SpriteFrameCache::getInstance(), T_CSpriteFrameCache); }),
    PY_M("AddSpriteFramesWithFile", "s|i", "f, fmt", "Sprite-sheet file, pixel format (default -1).", [](C* c, const char* f, Def<int, -1> fmt) {
        // The scope has to come before the load and stay named, so that fmt applies for the whole
        // call and ends with it.
        PixelFormatScope scope(fmt);
        c->addSpriteFramesWithFile(f);
    }),
    PY_M("AddSpriteFramesWithFileAsync", "sOi|i", "f, cb, n, fmt", "Sprite-sheet file, callback, integer passed back, pixel format (default -1); when loaded the callback is called with the integer \"(i)\".", [](C* c, const char* f, PyObject* cb, int n, Def<int, -1> fmt) {
        // The callback is checked before any work starts. If it is refused, the sheet is not
        // loaded at all and the script sees only the log line.
        auto target = callbackFor(cb, "AddSpriteFramesWithFileAsync");
        if (!target) return;
        PixelFormatScope scope(fmt);
        // target and n are captured by value, as this function's locals are gone when the sheet is
        // ready. With n = 7 the script gets cb(7). The callback carries no success flag, so a
        // script that must know looks a frame up by name.
        c->addSpriteFramesWithFileAsync(f, [target, n] { target->call(nullptr, nullptr, "(i)", n); });
    }),
    PY_M("GetSpriteFrameByName", "s", "n -> CSpriteFrame | None", "The cached sprite frame of that name (as named in its sheet); None when there is none.", [](C* c, const char* n) { return as(c->getSpriteFrameByName(n), T_CSpriteFrame); }),
    PY_M("RemoveSpriteFramesFromFile", "s", "f", "Drops from the cache the sprite frames the sheet file added; frames in use stay alive where they are used.", [](C* c, const char* f) { c->removeSpriteFramesFromFile(f); }),
    // Acts on the director's clean-unused mask: the frames go at the end of the pass.
    PY_MU("RemoveUnusedSpriteFrames", "", "", "Drops sprite frames that nothing uses.", [](PY_RefBase*) { Director::getInstance()->addCleanUnusedBits(0x1); }),
    PY_END,
};
// clang-format on
}  // namespace framecache

namespace texcache {
// Both removal calls for unused textures only add bits to the director's mask, and bits already
// set stay set. RemoveUnusedTextureBit(0x2001) is 0x1 plus 0x2000, the same request as
// RemoveUnusedSpriteFrames and RemoveUnusedTextures together. RemoveTextureForKey, by contrast,
// acts on the cache straight away.
constexpr const char* KIND = "TextureCache";
using C = TextureCache;
// clang-format off
PyMethodDef methods[] = {
    PY_S("GetInstance", "", " -> CTextureCache | None", "The texture cache (one for the game).", []() { return as(TextureCache::getInstance(), T_CTextureCache); }),
    PY_MT("AddImage", "addImage", "s|i", "f, fmt -> CTexture2D | None", "File, pixel format (default -1); None when the image cannot be loaded.", [](C* c, const char* f, Def<int, -1> fmt) {
        // The format applies to this call only and must be in place before addImage runs.
        PixelFormatScope scope(fmt);
        return as(c->addImage(f), T_CTexture2D);
    }),
    PY_MT("AddImageAsync", "addImageAsync", "sOi|i", "f, cb, n, fmt -> CTexture2D | None", "File, callback, integer passed back, pixel format (default -1); when loaded the callback is called with the texture object (None on failure) and the integer \"(Oi)\".", [](C* c, const char* f, PyObject* cb, int n, Def<int, -1> fmt) {
        // As with the sheet loader, a refused callback means that no load is started. The binding
        // itself hands back no texture; the script receives it through the callback.
        auto target = callbackFor(cb, "AddImageAsync");
        if (!target) return;
        PixelFormatScope scope(fmt);
        // The scope above covers only the request and has ended if this lambda runs later. On
        // failure t is null and reaches the script as None, so the callback has to test its first
        // argument.
        c->addImageAsync(f, [target, n](Texture2D* t) {
            PyObject* w = PyRef_Wrap(t, eobjectType(T_CTexture2D));
            // A failed wrap leaves a Python error pending. No script call is waiting here to
            // receive it, so it is reported on the spot and the callback is not called.
            if (!w) { Python::ReportScriptError(); return; }
            target->call(nullptr, nullptr, "(Oi)", w, n);
            // The argument tuple took its own reference to w, so the one PyRef_Wrap returned is
            // dropped here; without this each load would leak a wrapper.
            Py_DECREF(w);
        });
    }),
    PY_MU("RemoveUnusedTextures", "", "", "Drops every cached texture nothing else uses, at the end of the current main-loop pass.", [](PY_RefBase*) { Director::getInstance()->addCleanUnusedBits(0x2000); }),
    PY_MT("GetTextureForKey", "getTextureForKey", "s", "k -> CTexture2D | None", "The cached texture of that key (the file name or its full path, or a user texture key), reloaded first when it was marked invalid; None when there is none.", [](C* c, const char* k) { return as(c->getTextureForKey(k), T_CTexture2D); }),
    PY_M("RemoveTextureForKey", "s", "k", "Drops the cached texture of that key from the cache; one in use stays alive where it is used; an unknown key does nothing.", [](C* c, const char* k) { c->removeTextureForKey(k); }),
    PY_M("InvalidTextureForKey", "s", "k", "Marks the cached texture of that key invalid so that it is reloaded on next use.", [](C* c, const char* k) { c->invalidateTextureForKey(k); }),
    PY_M("AddUserTexture", "Os", "t: CTexture2D, k -> CTexture2D | None", "Adds an existing texture object under the given key; returns it.", [](C* c, Need<Texture2D> t, const char* k) { return as(c->addUserTexture(t, k), T_CTexture2D); }),
    PY_MU("RemoveUnusedTextureBit", "i", "bits", "ORs the given bits into the director's clean-unused mask; at the end of the current main-loop pass the director removes unused sprite frames when bit 0x1 is set, then removes all unused textures when bit 0x2000 is set, otherwise the unused textures whose type matches the mask, and clears the mask.", [](PY_RefBase*, int bits) { Director::getInstance()->addCleanUnusedBits((uint32_t)bits); }),
    PY_END,
};
// clang-format on
}  // namespace texcache

}  // namespace

// Adds the six types to the table. The two node types name CNode as their base and so take its
// methods as well; the others stand alone.
void AddSpriteTypes(SpecTable& t) {
    addType(
        t, "CSprite", "CNode", sprite::methods,
        PY_CTOR("Sprite", "", "",
                "A sprite. Raises Exception(\"Sprite\") when the arguments do not parse or the object cannot be made.",
                []() { return Sprite::create(); }));
    // A new Texture2D starts with one reference, which autorelease hands to the engine's pool, so
    // the factory returns an object it does not own, as the create functions do. The cast is
    // needed because autorelease returns the base class pointer.
    addType(
        t, "CTexture2D", nullptr, texture::methods,
        PY_CTOR("Texture2D", "", "",
                "A texture. Raises Exception(\"Texture2D\") when the arguments do not parse or the object cannot be "
                "made.",
                []() { return static_cast<Texture2D*>((new Texture2D())->autorelease()); }));
    addType(t, "CSpriteBatchNode", "CNode", batch::methods,
            PY_CTOR("SpriteBatchNode", "s|ii", "f, cap, fmt",
                    "A sprite batch node. Raises Exception(\"SpriteBatchNode\") when the arguments do not parse or "
                    "the object cannot be made.",
                    [](const char* f, Def<int, SpriteBatchNode::DEFAULT_CAPACITY> cap, Def<int, -1> fmt) {
                        // A capacity of 0 or less becomes the default. Without the test, -1 cast
                        // to size_t would be the largest possible size. Since fmt comes third, a
                        // script can pass 0 for cap to set a format and keep the default capacity:
                        // (f, 0, fmt).
                        PixelFormatScope scope(fmt);
                        return SpriteBatchNode::create(
                            f, cap.value > 0 ? (size_t)cap.value : SpriteBatchNode::DEFAULT_CAPACITY);
                    }));
    addType(t, "CSpriteFrame", nullptr, frame::methods,
            PY_CTOR("SpriteFrame", "Offff", "tex: CTexture2D | None, x, y, w, h",
                    "A sprite frame. Raises Exception(\"SpriteFrame\") when the arguments do not parse or the "
                    "object cannot be made.",
                    [](Texture2D* tex, float x, float y, float w, float h) {
                        // None for the texture gives a null object, which the constructor reports
                        // as Exception("SpriteFrame"). The rectangle is taken as given: a width
                        // and height of 0 do not stand for the whole texture here, as they do for
                        // sprites.
                        return tex ? SpriteFrame::createWithTexture(tex, Rect(x, y, w, h)) : nullptr;
                    }));
    // The null in the last place means no constructor: scripts reach the frame cache through
    // GetInstance, so they share the engine's single one.
    addType(t, "CSpriteFrameCache", nullptr, framecache::methods, nullptr);
    // The texture cache has no constructor either, for the same reason.
    addType(t, "CTextureCache", nullptr, texcache::methods, nullptr);
}
