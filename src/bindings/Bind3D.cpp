// Bind3D: CSprite3D, CMesh, CAttachNode, CBone3D, CAnimation3D, CAnimate3D.
//
// Model texts: "path" or, for animations, "path#clip" (a clip by name; without one the model's
// first clip). CAnimate3D's flag makes the action loop by itself.
// CSprite3D.SetPalette(manager, palette file, colours): colours is "n1,n2,n3" (a colour number
// per region, missing ones 0; the manager argument may be None); an empty palette file means
// "<model path>.pal"; 1 when the palette and the mask "<model path>_p.png" were loaded.
// TestPalette(palette file, colour 1 [, colour 2, colour 3]) takes ints (None: the identity).
//
// [SECTION] CSprite3D
// [SECTION] CMesh
// [SECTION] CAttachNode, CAnimation3D, CAnimate3D
#include <cstdio>

#include "2d/Sprite.h"
#include "3d/Animate3D.h"
#include "3d/PaletteManager.h"
#include "3d/Sprite3D.h"
#include "bindings/BindColor.h"
#include "bindings/BindCommon.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "script/ScriptDispatch.h"

using namespace engine;
using bindcolor::blend;
using pyref::Def;
using pyref::Need;
using pyref::Opt;

// A named bone: what CAttachNode follows. Made by scripts with a name; the sprite resolves it.
class Bone3D : public Ref {
public:
    // Only the name is stored. Whether a model has such a bone is not checked here, because no
    // sprite is known yet.
    static Bone3D* create(const std::string& name) {
        auto* b = new Bone3D();
        b->m_name = name;
        b->autorelease();
        return b;
    }
    const std::string& getName() const { return m_name; }

private:
    std::string m_name;
};

// A bone-following node made from a CBone3D: it binds to the bone of that name once it is
// added to a 3-D sprite.
class ScriptAttachNode : public Node {
public:
    static ScriptAttachNode* create(Bone3D* bone) {
        auto* n = new ScriptAttachNode();
        // The name is copied, so the CBone3D object may go away afterwards. A null bone leaves the
        // name empty.
        n->m_bone = bone ? bone->getName() : "";
        n->autorelease();
        return n;
    }
    // Looks the parent and the bone up on each call, so the node may be added before the model is
    // loaded or be moved to another sprite. The bone's matrix stands on the left, so the node's
    // own position, rotation and scale apply within the bone's space. With no 3-D sprite as
    // parent, or no such bone, it behaves as a plain node.
    const Mat4& getNodeToParentTransform() const override {
        const Mat4& own = Node::getNodeToParentTransform();
        auto* s = dynamic_cast<Sprite3D*>(getParent());
        int b = s ? s->getBoneIndex(m_bone) : -1;
        const Mat4* m = b >= 0 ? s->getBoneModelMatrix(b) : nullptr;
        m_full = m ? *m * own : own;
        return m_full;
    }
    void visit(Renderer* r, const Mat4& parent, uint32_t flags) override {
        // The bone moves without a setter of this node being called, so the transform is marked as
        // changed on each visit. Without this, the children would keep the world transform of an
        // earlier pose.
        m_transformUpdated = true;
        Node::visit(r, parent, flags);
    }

private:
    std::string m_bone;
    // Backs the reference that getNodeToParentTransform returns, and is mutable because that
    // method is const. The next call overwrites it, so callers must not hold on to the reference.
    mutable Mat4 m_full;
};

namespace {

Sprite3D::LoadOptions options(int ui, bool autoTex, bool palette, const char* second) {
    Sprite3D::LoadOptions o;
    o.uiFlag = ui;
    o.autoLoadTexture = autoTex;
    o.palette = palette;
    // A std::string must not be built from a null pointer, so a missing second model becomes the
    // empty string.
    o.secondModel = second ? second : "";
    return o;
}

// Applies palette colours c[0..2] of the palette file to the sprite through its model's mask.
bool applyPalette(Sprite3D* s, std::string palPath, const int c[3], const bool given[3]) {
    // The mask's name and the default palette's name both come from the model path, so nothing can
    // be done before the model is loaded. Each failure returns before setPaletteMatrices, which
    // leaves the sprite's present colouring in place.
    if (!s->isLoaded()) return false;
    // The suffix is added to the whole path, extension included: a model "hero.c3b" uses
    // "hero.c3b.pal" and the mask "hero.c3b_p.png".
    if (palPath.empty()) palPath = s->getModelPath() + ".pal";
    PaletteManager* pm = PaletteManager::getInstance();
    // Must succeed before getColorVector below, whose result is used without a null test.
    if (!pm->addWithConfig(palPath)) return false;
    Texture2D* mask = TextureCache::getInstance()->addImage(s->getModelPath() + "_p.png");
    if (!mask) return false;
    PaletteManager::PaletteVector* pal = pm->getColorVector(palPath);
    const Vec9* m[3];
    // Regions count from 1 in the palette but from 0 in the arrays, hence r + 1. A region without
    // a given colour gets the identity matrix and keeps its look: with given true, false, false
    // and c[0] = 2, region 1 takes colour 2 while regions 2 and 3 stay as they are.
    for (int r = 0; r < 3; ++r) m[r] = given[r] ? &pal->getColorRegion(r + 1, c[r]) : &Vec9::IDENTITY;
    s->setPaletteMatrices(mask, m[0]->v, m[1]->v, m[2]->v);
    return true;
}

bool colourArg(PyObject* o, int& out) {
    // A missing argument and None both mean "not given"; out keeps its earlier value.
    if (!o || o == Py_None) return false;
    long v = PyLong_AsLong(o);
    // PyLong_AsLong returns -1 both for an error and for the number -1, so only the pending
    // exception tells them apart. It is cleared because a non-number counts as not given here, and
    // a binding must not return a result while an exception is set.
    if (PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    out = (int)v;
    return true;
}

PyObject* attachedTuple(Node* n, const Vec2& off) {
    // Both branches yield a new reference: PyRef_Wrap for a node, and a counted None when there is
    // no node.
    PyObject* w = n ? PyRef_Wrap(n, eobjectType(T_CNode)) : (Py_INCREF(Py_None), Py_None);
    if (!w) return nullptr;
    // "N" hands the reference in w over to the tuple, so it must not be released here; "O" would
    // add a second one and leak.
    return Py_BuildValue("(Nff)", w, off.x, off.y);
}

// AsyncLoad(path, uiFlag=0, autoLoadTex=1, isPalette=0, model="", needCallback=1)
PyObject* asyncLoad(PyObject* self, PyObject* args, PyObject* kw) {
    auto* w = reinterpret_cast<PY_RefBase*>(self);
    // The script object can exist without an engine object behind it, so the pointer is tested
    // before the cast, and a failure of either is reported to the script as an error.
    Sprite3D* s = w->m_pRef ? dynamic_cast<Sprite3D*>(w->m_pRef) : nullptr;
    if (!s) return PyRef_Inexistence("Sprite3D", "AsyncLoad", self);
    static const char* names[] = {"path", "uiFlag", "autoLoadTex", "isPalette", "model", "needCallback", nullptr};
    const char* path = nullptr;
    const char* model = "";
    int ui = 0;
    // The "B" format writes an unsigned char through the pointer, so these variables must keep
    // that type. The values set here are the defaults for omitted arguments.
    unsigned char autoTex = 1, palette = 0, needCallback = 1;
    if (!PyArg_ParseTupleAndKeywords(args, kw, "s|iBBsB:AsyncLoad", const_cast<char**>(names), &path, &ui, &autoTex,
                                     &palette, &model, &needCallback))
        return nullptr;
    bool call = needCallback != 0;
    s->asyncLoad(path, options(ui, autoTex, palette, model), [s, call](bool ok) {
        if (!call) return;
        // The script object is fetched when the load finishes, not when it is requested; if the
        // sprite has none at that moment, the result is dropped.
        auto* obj = static_cast<PyObject*>(s->getScriptObject());
        if (obj) Python::RunMethod(obj, "OnAsyncLoaded", nullptr, nullptr, "(B)", ok ? 1 : 0);
    });
    Py_RETURN_NONE;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] CSprite3D

namespace sprite3d {
constexpr const char* KIND = "Sprite3D";
using S = Sprite3D;
// clang-format off
PyMethodDef methods[] = {
    PyMethodDef{"AsyncLoad", (PyCFunction)(void (*)(void))asyncLoad, METH_VARARGS | METH_KEYWORDS,
                PY_DOC("s|iBBsB", "path, uiFlag=0, autoLoadTex=1, isPalette=0, model='', needCallback=1 -> None",
                       "Loads the model file in the background; the sprite's OnAsyncLoaded(ok) is called when it is done, unless needCallback is 0.")},
    PY_M("GetAttachNode", "s", "bone -> CAttachNode | None", "The attach node that follows the bone of that name (made on first use; add children to it); None when the model has no such bone.", [](S* s, const char* bone) { return as(s->getAttachNode(bone), T_CAttachNode); }),
    PY_M("GetMeshByName", "s", "n -> CMesh | None", "The first mesh of that name; None when there is none.", [](S* s, const char* n) { return as(s->getMeshByName(n), T_CMesh); }),
    PY_M("GetMeshByIndex", "i", "i -> CMesh | None", "The mesh at index i, from 0 in model order; None when i is out of range.", [](S* s, int i) { return as(s->getMeshByIndex(i), T_CMesh); }),
    PY_M("GetMeshByMaterial", "s", "n -> CMesh | None", "The first mesh using the material of that name; None when there is none.", [](S* s, const char* n) { return as(s->getMeshByMaterial(n), T_CMesh); }),
    PY_M("SetCullFaceEnabled", "B", "on", "With 1 every mesh skips its back faces; 0 draws both sides.", [](S* s, bool on) { s->setCullFaceEnabled(on); }),
    PY_M("SetMaterial", "s|s", "mat, mesh", "Gives the model's material of that name (texture, colour, transparency) to the mesh named mesh, or to all meshes when it is omitted; 1 when a mesh took it, 0 when the model is not loaded or has no such material or mesh.", [](S* s, const char* mat, Opt<const char*> mesh) {
        // An omitted mesh name and a null one both become the empty string, which stands for all
        // meshes.
        return s->setMaterial(mat, mesh.given && mesh.value ? mesh.value : "");
    }),
    // Mesh name, a second name (unused by this engine), cell columns, rows and index, then the
    // texture window: scale u, v, offset u, v, and a scroll per second u, v.
    PY_M("SetMeshUVData", "ssiiiffffff", "mesh, arg2, cols, rows, cell, su, sv, ou, ov, arg10, arg11", "Sets the texture window of the mesh: with cols and rows above 0 and cell 0 or more it shows cell (counted row by row) of a cols by rows sheet, shifted by (ou, ov); otherwise it scales by (su, sv) and offsets by (ou, ov); arg2, arg10 and arg11 are ignored.", [](S* s, const char* mesh, const char*, int cols, int rows, int cell, float su,
                                            float sv, float ou, float ov, float, float) {
        Vec2 scale(su, sv), off(ou, ov);
        // Cell mode replaces su and sv altogether but still adds ou and ov. Testing cols and rows
        // first also keeps the divisions and remainders below away from zero.
        if (cols > 0 && rows > 0 && cell >= 0) {
            scale = Vec2(1.f / cols, 1.f / rows);
            // The column is cell % cols and the row is cell / cols, wrapped by rows. With 4
            // columns, 2 rows and cell 5, the scale is (0.25, 0.5) and the offset (0.25, 0.5)
            // before the shift; cell 8 wraps round to the first cell.
            off = Vec2((cell % cols) / (float)cols + ou, (cell / cols % rows) / (float)rows + ov);
        }
        s->setMeshUVData(mesh, scale, off);
    }),
    // Mesh name, then columns, rows and the cell shown (the fourth number is ignored).
    PY_M("SetMeshTPData", "siiii", "mesh, cols, rows, cell, arg5", "Makes the mesh show cell (counted row by row) of a cols by rows texture sheet; nothing when cols or rows is not above 0 or cell is negative; arg5 is ignored.", [](S* s, const char* mesh, int cols, int rows, int cell, int) {
        // Returns before any division by cols or rows, and leaves the mesh's present window alone.
        // A valid call works as the cell mode of SetMeshUVData without a shift: cell 3 of a 2 by 2
        // sheet gives an offset of (0.5, 0.5).
        if (cols <= 0 || rows <= 0 || cell < 0) return;
        s->setMeshUVData(mesh, Vec2(1.f / cols, 1.f / rows),
                         Vec2((cell % cols) / (float)cols, (cell / cols % rows) / (float)rows));
    }),
    PY_M("RemoveAttachNode", "s", "bone", "Removes the attach node of that bone with its children.", [](S* s, const char* bone) { s->removeAttachNode(bone); }),
    PY_M("RemoveAllAttachNode", "", "", "Removes every attach node with its children.", [](S* s) { s->removeAllAttachNode(); }),
    PY_M("SetLightMask", "I", "m", "Sets which lights reach the model: a light lights it when its light flag shares a bit with m.", [](S* s, unsigned m) { s->setLightMask(m); }),
    PY_M("GetLightMask", "", "", "The mask of the lights that reach the model (see SetLightMask).", [](S* s) { return s->getLightMask(); }),
    PY_M("SetMeshTexture", "ss", "mesh, tex", "Gives every mesh named mesh the texture file tex.", [](S* s, const char* mesh, const char* tex) { s->setMeshTexture(mesh, tex); }),
    PY_M("SetModelTexture", "s|s", "tex, mesh", "Gives the texture file tex to the mesh named mesh, or to every mesh when it is omitted; a texture that cannot be loaded is logged and changes nothing.", [](S* s, const char* tex, Opt<const char*> mesh) {
        // As in SetMaterial, the empty string stands for every mesh.
        s->setModelTexture(tex, mesh.given && mesh.value ? mesh.value : "");
    }),
    PY_M("SetModelVisible", "s", "names", "Shows exactly the meshes named in the comma-separated list and hides the others; \"\" shows all.", [](S* s, const char* names) { s->setModelVisible(names); }),
    PY_M("IsModelVisible", "s", "name", "1 when a mesh of that name is shown, else 0 (also when there is no such mesh).", [](S* s, const char* name) { return s->isModelVisible(name); }),
    PY_M("GetOrigScale", "", "", "The sprite's scale (x, y, z) when the model was loaded.", [](S* s) { return s->getOrigScale(); }),
    PY_MU("GetAttachNode1", "", "", "The attached node object and its offset x, y.", [](PY_RefBase* w) -> PyObject* {
        // Takes the wrapper itself rather than the sprite, so an object with no sprite behind it
        // answers with None in the tuple instead of an error.
        auto* s = w->m_pRef ? dynamic_cast<Sprite3D*>(w->m_pRef) : nullptr;
        Vec2 off;
        Node* n = s ? s->getAttachNode1(&off) : nullptr;
        return attachedTuple(n, off);
    }),
    PY_MU("GetAttachNode2", "", "", "The second attached node object and its offset x, y.", [](PY_RefBase* w) -> PyObject* {
        auto* s = w->m_pRef ? dynamic_cast<Sprite3D*>(w->m_pRef) : nullptr;
        Vec2 off;
        Node* n = s ? s->getAttachNode2(&off) : nullptr;
        return attachedTuple(n, off);
    }),
    PY_M("SetAttachNode1", "O|ff", "n: CNode | None, x, y", "As `CLayer.SetAttachNode1`.", [](S* s, Node* n, Def<float, 0> x, Def<float, 0> y) {
        // None is accepted but ignored; it does not detach a node that was set earlier.
        if (n) s->setAttachNode1(n, Vec2(x, y));
    }),
    PY_M("SetAttachNode2", "O|ff", "n: CNode | None, x, y", "A second attached node with its own offset.", [](S* s, Node* n, Def<float, 0> x, Def<float, 0> y) {
        if (n) s->setAttachNode2(n, Vec2(x, y));
    }),
    PY_M("SetForce2DQueue", "i", "mode", "Where the model is drawn: 0 (default) in the 3-D queue, depth-tested against the whole 3-D world; 1 in tree order in the 2-D queue, depth-tested against the other models drawn so; 2 as 1 after clearing the depth buffer; values are clamped to 0 to 2.", [](S* s, int mode) { s->setForce2DQueue(mode); }),
    PY_M("SetIsSameEntity", "B", "on", "Marks the sprite as a part of another (effects then skip their own sorting); drawing is unchanged.", [](S* s, bool on) { s->setIsSameEntity(on); }),
    PY_M("SetIsFlying", "B", "on", "Marks the role as flying: the map lets it walk over blocked cells; drawing is unchanged.", [](S* s, bool on) { s->setIsFlying(on); }),
    PY_M("TestPalette", "sO|OO", "pal, c1, c2, c3", "Recolours the model with the palette file pal (\"\": the model path + \".pal\") and its mask (model path + \"_p.png\"): c1, c2, c3 are the colour numbers of regions 1 to 3, None or a non-number leaving a region unchanged.", [](S* s, const char* pal, PyObject* c1, Opt<PyObject*> c2, Opt<PyObject*> c3) {
        int c[3] = {0, 0, 0};
        // given is tested before the value is converted, so an omitted c2 or c3 is never read.
        // TestPalette(pal, 3) yields true, false, false and recolours region 1 alone.
        bool given[3] = {colourArg(c1, c[0]), c2.given && colourArg(c2.value, c[1]), c3.given && colourArg(c3.value, c[2])};
        // The outcome is not passed on to the script; SetPalette is the call that reports it.
        applyPalette(s, pal, c, given);
    }),
    PY_M("SetPalette", "Oss", "arg1, pal, colours", "Recolours the model with the palette file pal (\"\": the model path + \".pal\"): colours is \"c1,c2,c3\", the colour numbers of regions 1 to 3 (missing ones 0); 1 on success, 0 when the model is not loaded, the text has no number or the palette or mask cannot be loaded; arg1 is ignored.", [](S* s, PyObject*, const char* pal, const char* colours) {
        int c[3] = {0, 0, 0};
        // sscanf returns how many numbers it read, or a negative value for an empty text, so the
        // test rejects both "" and "abc". "5,2" reads two and leaves the third at 0.
        if (std::sscanf(colours, "%d,%d,%d", &c[0], &c[1], &c[2]) < 1) return false;
        // All three regions count as given, so a number missing from the text means colour 0 and
        // not an unchanged region, unlike in TestPalette.
        const bool given[3] = {true, true, true};
        return applyPalette(s, pal, c, given);
    }),
    PY_M("ClearPalette", "", "", "Removes the palette colouring: the model shows its own colours again.", [](S* s) { s->clearPalette(); }),
    PY_M("SetBlendFunc", "ii", "src, dst", "Sets the GL blend factors (source, destination) of every mesh.", [](S* s, int src, int dst) { s->setBlendFunc(blend((unsigned)src, (unsigned)dst)); }),
    PY_END,
};
// clang-format on
}  // namespace sprite3d

// ---------------------------------------------------------------------------------------------
// [SECTION] CMesh

namespace mesh {
constexpr const char* KIND = "Mesh";
// clang-format off
PyMethodDef methods[] = {
    PY_M("GetName", "", "", "The mesh's name in the model.", [](Mesh* m) { return m->getName(); }),
    PY_M("GetTexture", "", " -> CTexture2D | None", "The mesh's texture; None when it has none (it then draws in its base colour).", [](Mesh* m) { return as(m->getTexture(), T_CTexture2D); }),
    // Texture file; the usage number names the texture's role and only the diffuse one (0) exists.
    PY_M("SetTexture", "s|i", "file, arg2", "Texture file and optional texture usage number.", [](Mesh* m, const char* file, Def<int, 0>) { m->setTexture(std::string(file)); }),
    PY_M("SetMaterial", "s", "mat", "Gives the mesh the model's material of that name (colour, transparency and any texture); 1 when found, else 0.", [](Mesh* m, const char* mat) {
        // The first material of that name wins; when none matches, the mesh is left as it was.
        for (const auto& md : m->model().materials)
            if (md.name == mat) {
                m->setBaseColor(md.baseColor);
                m->setTransparent(md.transparent);
                // A material without a texture changes only colour and transparency, and the mesh
                // keeps the texture it has.
                if (!md.texture.empty()) m->setTexture(md.texture);
                return true;
            }
        return false;
    }),
    PY_M("SetCullFaceEnabled", "B|i", "on, face", "With 1 the mesh skips the faces named by face (GL_BACK, the default, GL_FRONT or GL_FRONT_AND_BACK; any other value: back); 0 draws both sides.", [](Mesh* m, bool on, Def<int, GL_BACK> face) {
        // Unknown values fall back to the back faces, so GL never receives an invalid enum from a
        // script.
        GLenum f = face == GL_FRONT || face == GL_FRONT_AND_BACK ? (GLenum)face.value : GL_BACK;
        m->setCullFaceEnabled(on, f);
    }),
    PY_M("SetVisible", "B", "on", "Shows (1) or hides (0) the mesh.", [](Mesh* m, bool on) { m->setVisible(on); }),
    PY_M("IsVisible", "", "", "1 when visible, else 0.", [](Mesh* m) { return m->isVisible(); }),
    PY_END,
};
// clang-format on
}  // namespace mesh

// ---------------------------------------------------------------------------------------------
// [SECTION] CAttachNode, CAnimation3D, CAnimate3D

namespace attach {
constexpr const char* KIND = "AttachNode";
// clang-format off
PyMethodDef methods[] = {
    PY_M("SetAttachNode1", "O|ff", "n: CNode | None, x, y", "As `CLayer.SetAttachNode1`.", [](Node* a, Node* n, Def<float, 0> x, Def<float, 0> y) {
        // Two kinds of node carry this script type: the AttachNode a sprite hands out, and the
        // ScriptAttachNode made by the constructor, which derives from Node directly. The cast
        // lets only the first kind through; for the second, the call does nothing.
        if (auto* an = dynamic_cast<AttachNode*>(a); an && n) an->setAttachNode1(n, Vec2(x, y));
    }),
    PY_END,
};
// clang-format on
}  // namespace attach

namespace animation {
constexpr const char* KIND = "Animation3D";
// clang-format off
PyMethodDef methods[] = {
    PY_S("Create", "s", "file -> CAnimation3D | None", "A new object, or None when it cannot be made.", [](const char* file) { return asNew(Animation3D::create(file), T_CAnimation3D); }),
    PY_END,
};
// clang-format on
}  // namespace animation

namespace animate {
constexpr const char* KIND = "Animate3D";
using A = Animate3D;
// clang-format off
PyMethodDef methods[] = {
    PY_S("Create", "O|ffB", "a: CAnimation3D | None, from_, dur, loop -> CAnimate3D | None", "A `CAnimation3D` object, optional start time, duration and a flag; returns a new `CAnimate3D`.", [](Animation3D* a, Def<float, 0> from, Def<float, -1> dur, Def<bool, 0> loop) {
        // A None animation gives None back rather than an exception, like an animation that cannot
        // be made.
        return asNew(a ? Animate3D::create(a, from, dur, loop) : nullptr, T_CAnimate3D);
    }),
    PY_S("CreateWithFrames", "s|iifB", "file, start, end, rate, loop -> CAnimate3D | None", "Animation file, optional start frame, end frame, frame rate and a flag.", [](const char* file, Def<int, 0> start, Def<int, -1> end, Def<float, 30> rate,
                                          Def<bool, 0> loop) -> pyref::RetNew {
        Animation3D* a = Animation3D::create(file);
        // A file that cannot be loaded ends here, before its duration is needed.
        if (!a) return asNew(nullptr, T_CAnimate3D);
        // Any negative end means the end of the clip, turned into a frame number and rounded to
        // the nearest: 1.25 seconds at 30 frames per second is 37.5 and gives 38.
        int last = end < 0 ? (int)(a->getDuration() * rate + 0.5f) : end.value;
        return asNew(Animate3D::createWithFrames(a, start, last, rate, loop), T_CAnimate3D);
    }),
    PY_MU("GetSpeed", "", "", "The playing speed factor (1: the clip's own pace).", [](PY_RefBase* w) -> PyObject* {
        auto* a = w->m_pRef ? dynamic_cast<Animate3D*>(w->m_pRef) : nullptr;
        // Reading has no sensible answer without an action, so this raises an error where SetSpeed
        // stays silent.
        if (!a) return PyRef_Inexistence(KIND, "GetSpeed", w);
        return PyFloat_FromDouble(a->getSpeed());
    }),
    // Unbound: nothing happens, silently.
    PY_MU("SetSpeed", "f", "v", "Sets the playing speed factor (1: the clip's own pace; 2 twice as fast); an unbound action ignores it.", [](PY_RefBase* w, float v) {
        if (auto* a = w->m_pRef ? dynamic_cast<Animate3D*>(w->m_pRef) : nullptr) a->setSpeed(v);
    }),
    PY_M("SetWeight", "f", "v", "Sets the action's weight in the pose blend with the other 3-D animations of the sprite; negative values count as 0.", [](A* a, float v) { a->setWeight(v); }),
    PY_M("EnableFrameCallback", "B", "on", "While on, every update of the running action calls the target node's script method `OnKeyFrameCallback` with \"(ffB)\": the current frame position, the frame position at the previous update, and whether the action plays in reverse.", [](A* a, bool on) {
        if (!on) {
            // An empty callback removes the one set before, so updates stop calling into the
            // script.
            a->setFrameCallback(nullptr);
            return;
        }
        a->setFrameCallback([](Animate3D* self, float cur, float prev, bool reverse) {
            // The target and its script object are looked up on each update and not captured, so
            // the callback follows a change of target. With no target, or one without a script
            // object, the update passes without a call.
            Node* t = self->getTarget();
            auto* obj = t ? static_cast<PyObject*>(t->getScriptObject()) : nullptr;
            if (obj) Python::RunMethod(obj, "OnKeyFrameCallback", nullptr, nullptr, "(ffB)", cur, prev, reverse ? 1 : 0);
        });
    }),
    PY_M("SetFadeFrames", "O", "seq", "Fades the action's weight in over frames [inStart, inEnd] and out over [outStart, outEnd], given as a list or tuple of 2 (fade in only) or 4 integers; a range whose end is not after its start is off. 0 for any other value, else 1.", [](A* a, PyObject* seq) {
        // The type is checked first, so that strings and other sequences are refused even though
        // PySequence_Size would accept them.
        if (!seq || seq == Py_None || !(PyList_Check(seq) || PyTuple_Check(seq))) return false;
        Py_ssize_t n = PySequence_Size(seq);
        if (n != 2 && n != 4) return false;
        // The -1 values stand for ranges that were not given. With (0, 10) the call below receives
        // 0, 10, -1, -1: the second range ends no later than it starts, so only the fade-in is
        // active.
        int v[4] = {-1, -1, -1, -1};
        for (Py_ssize_t i = 0; i < n; ++i) {
            // PySequence_GetItem returns a new reference, which is released right after the
            // conversion, before the error test can leave the function.
            PyObject* item = PySequence_GetItem(seq, i);
            long x = item ? PyLong_AsLong(item) : -1;
            Py_XDECREF(item);
            // Covers both a failed item fetch and an item that is not an integer, since each
            // leaves an exception pending. Returning here means no range is applied, not even
            // those already read.
            if (PyErr_Occurred()) { PyErr_Clear(); return false; }
            v[i] = (int)x;
        }
        a->setFadeFrames(v[0], v[1], v[2], v[3]);
        return true;
    }),
    PY_END,
};
// clang-format on
}  // namespace animate

}  // namespace

// Adds the six 3-D types to the table with their base types, methods and constructors. CSprite3D
// and CAttachNode build on CNode and CAnimate3D on CAction, so scripts can use them wherever those
// are expected.
void Add3DTypes(SpecTable& t) {
    addType(
        t, "CSprite3D", "CNode", sprite3d::methods,
        PY_CTOR(
            "Sprite3D", "|siBBs", "path, ui, autoTex, palette, second",
            "A 3D sprite. Raises Exception(\"Sprite3D\") when the arguments do not parse or the object cannot be made.",
            [](Opt<const char*> path, Def<int, 0> ui, Def<bool, 1> autoTex, Def<bool, 0> palette,
               Opt<const char*> second) -> Sprite3D* {
                // A missing, null or empty path makes a sprite without a model, which AsyncLoad
                // can fill later.
                if (!path.given || !path.value || !*path.value) return Sprite3D::create();
                return Sprite3D::create(path.value, options(ui, autoTex, palette, second.given ? second.value : ""));
            }));
    // There is no constructor because a mesh belongs to a model; scripts reach one through the
    // sprite's GetMeshBy methods.
    addType(t, "CMesh", nullptr, mesh::methods, nullptr);
    addType(
        t, "CBone3D", nullptr, nullptr,
        PY_CTOR("Bone3D", "s", "name",
                "A 3D bone. Raises Exception(\"Bone3D\") when the arguments do not parse or the object cannot be made.",
                [](const char* name) { return Bone3D::create(name); }));
    // The constructor returns null for a None bone, which raises the exception named in its text.
    addType(t, "CAttachNode", "CNode", attach::methods,
            PY_CTOR("AttachNode", "O", "bone: CBone3D | None",
                    "A 3D attachment node. Raises Exception(\"AttachNode\") when the arguments do not parse or the "
                    "object cannot be made.",
                    [](Bone3D* bone) -> Node* { return bone ? ScriptAttachNode::create(bone) : nullptr; }));
    // Without a constructor, scripts obtain an animation from the static Create, which gives None
    // on failure instead of raising.
    addType(t, "CAnimation3D", nullptr, animation::methods, nullptr);
    addType(t, "CAnimate3D", "CAction", animate::methods,
            PY_CTOR("Animate3D", "s|ffB", "file, from_, dur, loop",
                    "A 3D animation action. Arguments: animation file, optional start time, duration and a flag. "
                    "Raises Exception(\"Animate3D\") when the arguments do not parse or the object cannot be made.",
                    [](const char* file, Def<float, 0> from, Def<float, -1> dur, Def<bool, 0> loop) -> Animate3D* {
                        // Loads the animation from its file in the same step, so a script needs no
                        // CAnimation3D object first. A failed load returns null and so raises,
                        // where CAnimate3D.Create would return None.
                        Animation3D* a = Animation3D::create(file);
                        return a ? Animate3D::create(a, from, dur, loop) : nullptr;
                    }),
            true);
}
