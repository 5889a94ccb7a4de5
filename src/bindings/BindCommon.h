// BindCommon: what the EObject binding sources share: the type list (module order), type ids for
// declared result types, and the per-source type registration functions.
#pragma once
#include <map>
#include <string>

#include "script/PyRef.h"
#include "script/PyRefMethods.h"

// The 101 module types in module order.
// clang-format off
#define EOBJECT_TYPE_LIST(X)                                                                             \
    X(CRef) X(CNode) X(CEventTouch) X(CTouch) X(CDirector) X(CGLView) X(CLayer) X(CLayerColor)           \
    X(CLayerGradient) X(CScene) X(CSprite) X(CTexture2D) X(CSpriteBatchNode) X(CSpriteFrame)             \
    X(CSpriteFrameCache) X(CTextureCache) X(CRenderTexture) X(CClippingNode) X(CNodeGrid)                \
    X(CScale3Sprite) X(CScale9Sprite) X(CShaderSprite) X(CSprite2D) X(CScrollLayer) X(CPaletteManager)   \
    X(CParticleSystem) X(CParticleSystemQuad) X(CLabelBMFont) X(CLabelTTF) X(CLabelAtlas) X(CLabel)      \
    X(CTextFieldTTF) X(CEditText) X(CCamera) X(CBillBoard) X(CSprite3D) X(CAnimate3D) X(CAnimation3D)    \
    X(CBone3D) X(CAttachNode) X(CMesh) X(CPUParticleSystem3D) X(CDirectionLight) X(CAmbientLight)        \
    X(CPointLight) X(CSpotLight) X(CVideoManager) X(CScheduler) X(CTimerScriptHandler) X(CDrawNode)      \
    X(CScreenShot) X(CXmlElement) X(CXmlDocument) X(CUTF8String) X(CSpeed) X(CShow) X(CHide) X(CFlipX)   \
    X(CFlipY) X(CCallFunc) X(CSequence) X(CRepeat) X(CRepeatForever) X(CMoveTo) X(CMoveBy) X(CFadeTo)    \
    X(CFadeIn) X(CFadeOut) X(CScaleTo) X(CScaleBy) X(CRotateTo) X(CRotateBy) X(CSpawn) X(CDelayTime)     \
    X(CBezierBy) X(CBezierTo) X(CJumpBy) X(CTintTo) X(CEaseIn) X(CEaseOut) X(CEaseInOut)                 \
    X(CEaseExponentialIn) X(CEaseExponentialOut) X(CEaseExponentialInOut) X(CEaseSineIn) X(CEaseSineOut) \
    X(CEaseSineInOut) X(CEaseElasticIn) X(CEaseElasticOut) X(CEaseElasticInOut) X(CProgressTo)          \
    X(CProgressFromTo) X(CProgressTimer) X(CWaves3D) X(CShaky3D) X(CPageTurn3D) X(CMotionStreak3D)       \
    X(CMotionStreak) X(CScissorNode) X(CHttpRequestObject) X(CPluginShare)
// clang-format on

// Set bases and declared types only; never module attributes.
#define EOBJECT_BASE_ONLY_LIST(X) \
    X(CAction) X(CFiniteTimeAction) X(CEaseRateAction) X(CEaseElastic) X(CEvent) X(CBaseLight)

enum TypeId {
#define EOBJECT_ENUM_(n) T_##n,
    EOBJECT_TYPE_LIST(EOBJECT_ENUM_) EOBJECT_BASE_ONLY_LIST(EOBJECT_ENUM_)
#undef EOBJECT_ENUM_
        T_COUNT
};

// Filled by CreateEObjectModule; null for types whose engine kind is not bound.
extern PyTypeObject* g_eobjectTypes[T_COUNT];

inline PyTypeObject* eobjectType(TypeId id) { return g_eobjectTypes[id]; }
// Wrap for return with a declared type.
inline pyref::Ret as(engine::Ref* obj, TypeId id) { return {obj, g_eobjectTypes[id]}; }
// A factory's new script-owned wrapper.
inline pyref::RetNew asNew(engine::Ref* obj, TypeId id) { return {obj, g_eobjectTypes[id]}; }

// Shorthands of the method tables (argument kinds of PyRefMethods.h), one definition for every
// binding source.
using U8 = unsigned char;           // a byte argument
using F0 = pyref::Def<float, 0>;    // an optional float, 0 when left out
using B0 = pyref::Def<bool, 0>;     // an optional flag, false when left out
using C255 = pyref::Def<int, 255>;  // an optional colour channel, 255 when left out

// Each binding source adds the specs of its types (by script name).
using SpecTable = std::map<std::string, PyRefTypeSpec>;
// One type's entry in the table: script name, set base, method table, constructor. Returns it for
// the rest (entrusted, moduleAttr). Actions are entrusted: dropping the script reference leaves a
// running action alone.
inline PyRefTypeSpec& addType(SpecTable& t, const char* name, const char* base, PyMethodDef* methods, initproc init,
                              bool entrusted = false) {
    PyRefTypeSpec& s = t[name];
    s = PyRefTypeSpec();
    s.scriptName = name;
    s.base = base;
    s.methods = methods;
    s.init = init;
    s.entrusted = entrusted;
    return s;
}
void AddNodeTypes(SpecTable& t);      // CNode, CLayer, CScene
void AddTouchTypes(SpecTable& t);     // CTouch, CEvent, CEventTouch
void AddDirectorTypes(SpecTable& t);  // CDirector, CScheduler, CGLView
void AddTimerTypes(SpecTable& t);     // CTimerScriptHandler
void AddActionTypes(SpecTable& t);    // CAction family
void AddSpriteTypes(SpecTable& t);    // CSprite, CTexture2D, CSpriteBatchNode, CSpriteFrame, caches
void AddDrawingTypes(SpecTable& t);   // CLayerColor, CLayerGradient, CDrawNode, CClippingNode, CRenderTexture
void AddLabelTypes(SpecTable& t);     // CLabelBMFont, CLabelTTF, CLabelAtlas, CLabel, CTextFieldTTF
void Add3DWorldTypes(
    SpecTable& t);              // CCamera, lights, CBillBoard, CMotionStreak3D, CPUParticleSystem3D, CPaletteManager
void Add3DTypes(SpecTable& t);  // CSprite3D, CMesh, CBone3D, CAttachNode, CAnimation3D, CAnimate3D
void AddEffectTypes(
    SpecTable& t);  // particles, CNodeGrid and grid effects, CProgressTimer and progress actions, CMotionStreak
void AddTextTypes(SpecTable& t);         // CUTF8String, CXmlDocument, CXmlElement
void AddDisplayNodeTypes(SpecTable& t);  // the program's display nodes (BindNodes.cpp)
void AddEditTypes(SpecTable& t);         // CEditText
void AddVideoTypes(SpecTable& t);        // CVideoManager
void AddServiceTypes(SpecTable& t);      // CHttpRequestObject, CPluginShare

// A tuple of node wrappers (existing script objects or new CNode wrappers).
template <class Container>
inline PyObject* nodeTuple(const Container& nodes) {
    PyObject* t = PyTuple_New(static_cast<Py_ssize_t>(nodes.size()));
    if (!t) return nullptr;
    Py_ssize_t i = 0;
    for (auto* n : nodes) {
        PyObject* w = PyRef_Wrap(n, eobjectType(T_CNode));
        if (!w) {
            Py_DECREF(t);
            return nullptr;
        }
        PyTuple_SET_ITEM(t, i++, w);
    }
    return t;
}
