// PyRefMethods: the declarative way to write a script method, one line or two per method.
//
// Each method is a table entry made by a macro; the body is a lambda whose parameter types say
// how the arguments are parsed and whose return type says how the result is built:
//
//   namespace node {
//   constexpr const char* KIND = "Node";                      // kind text of the warning
//   PyMethodDef methods[] = {
//       PY_M ("SetPos", "ff", "x, y", "Moves the node.", [](engine::Node* n, float x, float y) { ... }),
//       PY_MT("GetPos", "getPosition", "", "", "The position.", [](engine::Node* n) { ... }),
//       PY_S ("CreateWithFile", "s|i", "file, fmt -> CSprite | None", "A sprite of an image file.",
//             [](const char* f, pyref::Def<int, -1> fmt) { ... }),
//       PY_END};
//   }
//
// After the format come the argument names and the text of the docstring (script/PyRefDoc.h):
// one name per format unit (checked at compile time), `name: Type` where the format's "O" says
// too little, and `-> Type` where the result type does not say it (wrapped objects, failure
// values). Types and defaults come from the lambda's parameters, the result from its return type.
//
// PY_M   method: liveness check ("Warning: <KIND> <name> failed( %p is inexistence )"), parse,
//        forward, result. The first lambda parameter is the engine object (any kind: the wrapper's
//        object is cast to it; a wrapper of another kind fails the liveness check).
// PY_MT  the same with a warning method text other than the script name.
// PY_MU  no liveness check: the lambda gets the raw wrapper (PY_RefBase*) first.
// PY_S   static method (factories, singletons): no object parameter.
// Formats: "" is the no-arguments convention, "*" takes any arguments and ignores them; other
// formats are checked at compile time against the lambda's parameter types:
//   'f' float  'i' int  'I' unsigned  'B' unsigned char (or bool)  's' const char*  'O' PyObject*
//   'O' also: T* (an engine object, null for None/unbound/other kinds; the method still runs),
//             pyref::Need<T> (null fails the call with SystemError before the engine is touched)
//   after '|': pyref::Opt<T> (value and whether it was given) or pyref::Def<T, default>.
// Results: void -> None; bool, integers -> int; float -> float; const char*/std::string -> str;
// Vec2, Size, Vec3, Rect, Color3B, Color4B -> tuples; std::tuple -> tuple of its parts;
// pyref::Ret (wrap for return with the declared type) -> the script object; PyObject* -> as is.
//
// [SECTION] argument kinds
// [SECTION] results
// [SECTION] parse codes per parameter type
// [SECTION] lambda signature
// [SECTION] storage and conversion of parsed arguments
// [SECTION] results
// [SECTION] the call
// [SECTION] documentation drafts
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/Geometry.h"
#include "script/PyRef.h"
#include "script/PyRefDoc.h"

namespace pyref {

// ---------------------------------------------------------------------------------------------
// [SECTION] argument kinds
template <class T>
struct Opt {
    T value{};
    bool given = false;
    operator T() const { return value; }
};
template <class T, long long D>
struct Def {
    T value = static_cast<T>(D);
    operator T() const { return value; }
};
template <class T>
struct Need {
    T* ptr = nullptr;
    T* operator->() const { return ptr; }
    operator T*() const { return ptr; }
};

// ---------------------------------------------------------------------------------------------
// [SECTION] results
struct Ret {  // wrap for return with the method's declared type
    engine::Ref* obj;
    PyTypeObject* type;
};
struct RetNew {  // a factory's new script-owned wrapper
    engine::Ref* obj;
    PyTypeObject* type;
};
inline Ret ret(engine::Ref* obj, PyTypeObject* type) { return {obj, type}; }

// ---------------------------------------------------------------------------------------------
// [SECTION] parse codes per parameter type
template <class T, class = void>
struct Code {
    static constexpr char c = 0;
};
template <>
struct Code<float> {
    static constexpr char c = 'f';
    using S = float;
};
template <>
struct Code<int> {
    static constexpr char c = 'i';
    using S = int;
};
template <>
struct Code<unsigned int> {
    static constexpr char c = 'I';
    using S = unsigned int;
};
template <>
struct Code<unsigned char> {
    static constexpr char c = 'B';
    using S = unsigned char;
};
template <>
struct Code<bool> {
    static constexpr char c = 'B';
    using S = unsigned char;
};
template <>
struct Code<const char*> {
    static constexpr char c = 's';
    using S = const char*;
};
template <>
struct Code<PyObject*> {
    static constexpr char c = 'O';
    using S = PyObject*;
};
template <class T>
struct Code<T*, std::enable_if_t<std::is_base_of<engine::Ref, T>::value>> {
    static constexpr char c = 'O';
    using S = PyObject*;
};
template <class T>
struct Code<Need<T>> {
    static constexpr char c = 'O';
    using S = PyObject*;
};
template <class T>
struct Code<Opt<T>> : Code<T> {};
template <class T, long long D>
struct Code<Def<T, D>> : Code<T> {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<Opt<T>> : std::true_type {};
template <class T, long long D>
struct IsOptional<Def<T, D>> : std::true_type {};

// Compile-time check: the format letters match the parameter codes, '|' marks where optional
// parameters begin, and no plain parameter follows it.
template <class... A>
constexpr bool formatMatches(const char* fmt) {
    constexpr char codes[] = {Code<A>::c..., 0};
    constexpr bool opt[] = {IsOptional<A>::value..., false};
    if (fmt[0] == '*' && fmt[1] == 0) return sizeof...(A) == 0;
    size_t i = 0;
    bool inOptional = false;
    for (const char* p = fmt; *p; ++p) {
        if (*p == '|') {
            if (inOptional) return false;
            inOptional = true;
            continue;
        }
        if (i >= sizeof...(A)) return false;
        if (codes[i] != *p || opt[i] != inOptional) return false;
        ++i;
    }
    return i == sizeof...(A);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] lambda signature
template <class F>
struct Sig : Sig<decltype(&F::operator())> {};
template <class C, class R, class... A>
struct Sig<R (C::*)(A...) const> {
    using Result = R;
    using Args = std::tuple<A...>;
    template <template <class...> class X>
    using Apply = X<A...>;
};

// ---------------------------------------------------------------------------------------------
// [SECTION] storage and conversion of parsed arguments
template <class T>
struct Store {
    using S = typename Code<T>::S;
    static S init() { return S{}; }
};
template <class T, long long D>
struct Store<Def<T, D>> {
    using S = typename Code<T>::S;
    static S init() { return static_cast<S>(D); }
};

template <class T>
struct Take {  // plain values
    static bool get(typename Store<T>::S s, bool, T& out) {
        out = static_cast<T>(s);
        return true;
    }
};
template <class T>
struct Take<Opt<T>> {
    static bool get(typename Store<T>::S s, bool given, Opt<T>& out) {
        out.value = static_cast<T>(s);
        out.given = given;
        return true;
    }
};
template <class T, long long D>
struct Take<Def<T, D>> {
    static bool get(typename Store<T>::S s, bool, Def<T, D>& out) {
        out.value = static_cast<T>(s);
        return true;
    }
};
template <class T>
struct Take<T*> {
    static bool get(PyObject* o, bool, T*& out) {
        if constexpr (std::is_base_of<engine::Ref, T>::value) out = PyRef_Arg<T>(o);
        else out = o;
        return true;
    }
};
template <>
struct Take<const char*> {
    static bool get(const char* s, bool, const char*& out) {
        out = s;
        return true;
    }
};
template <class T>
struct Take<Need<T>> {
    static bool get(PyObject* o, bool, Need<T>& out) {
        out.ptr = PyRef_Arg<T>(o);
        if (!out.ptr) PyErr_SetString(PyExc_SystemError, "an engine object is required");
        return out.ptr != nullptr;
    }
};

// ---------------------------------------------------------------------------------------------
// [SECTION] results
inline PyObject* toPy() { Py_RETURN_NONE; }
inline PyObject* toPy(bool v) { return PyLong_FromLong(v ? 1 : 0); }
inline PyObject* toPy(unsigned char v) { return PyLong_FromLong(v); }
inline PyObject* toPy(int v) { return PyLong_FromLong(v); }
inline PyObject* toPy(long v) { return PyLong_FromLong(v); }
inline PyObject* toPy(unsigned int v) { return PyLong_FromUnsignedLong(v); }
inline PyObject* toPy(unsigned short v) { return PyLong_FromUnsignedLong(v); }
inline PyObject* toPy(unsigned long v) { return PyLong_FromUnsignedLong(v); }  // size_t on 64 bits; unsigned int on 32
inline PyObject* toPy(float v) { return PyFloat_FromDouble(v); }
inline PyObject* toPy(double v) { return PyFloat_FromDouble(v); }
inline PyObject* toPy(const char* s) { return PyUnicode_DecodeUTF8(s ? s : "", s ? strlen(s) : 0, "replace"); }
inline PyObject* toPy(const std::string& s) { return PyUnicode_DecodeUTF8(s.data(), (Py_ssize_t)s.size(), "replace"); }
inline PyObject* toPy(const engine::Vec2& v) { return Py_BuildValue("(ff)", v.x, v.y); }
inline PyObject* toPy(const engine::Size& v) { return Py_BuildValue("(ff)", v.width, v.height); }
inline PyObject* toPy(const engine::Vec3& v) { return Py_BuildValue("(fff)", v.x, v.y, v.z); }
inline PyObject* toPy(const engine::Rect& r) {
    return Py_BuildValue("(ffff)", r.origin.x, r.origin.y, r.size.width, r.size.height);
}
inline PyObject* toPy(const engine::Color3B& c) { return Py_BuildValue("(BBB)", c.r, c.g, c.b); }
inline PyObject* toPy(const engine::Color4B& c) { return Py_BuildValue("(BBBB)", c.r, c.g, c.b, c.a); }
inline PyObject* toPy(const Ret& r) { return PyRef_Wrap(r.obj, r.type); }
inline PyObject* toPy(const RetNew& r) { return PyRef_WrapNew(r.obj, r.type); }
inline PyObject* toPy(PyObject* o) { return o; }  // already a new reference (or null: error)
template <class... T, size_t... I>
inline PyObject* tupleToPy(const std::tuple<T...>& t, std::index_sequence<I...>) {
    PyObject* parts[] = {toPy(std::get<I>(t))...};
    PyObject* out = PyTuple_New(sizeof...(T));
    bool ok = out != nullptr;
    for (size_t i = 0; i < sizeof...(T); ++i) {
        if (!parts[i]) ok = false;
        if (out && parts[i]) PyTuple_SET_ITEM(out, i, parts[i]);
        else Py_XDECREF(parts[i]);
    }
    if (!ok) {
        Py_XDECREF(out);
        return nullptr;
    }
    return out;
}
template <class... T>
inline PyObject* toPy(const std::tuple<T...>& t) {
    return tupleToPy(t, std::index_sequence_for<T...>{});
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the call
template <class... A, class F, size_t... I>
inline PyObject* parseAndRun(PyObject* args, const char* fmt, F&& run, std::index_sequence<I...>) {
    std::tuple<typename Store<A>::S...> st{Store<A>::init()...};
    if constexpr (sizeof...(A) > 0) {
        if (!PyArg_ParseTuple(args, fmt, &std::get<I>(st)...)) return nullptr;
    }
    if (ParseOnly()) Py_RETURN_NONE;
    Py_ssize_t given = args ? PyTuple_GET_SIZE(args) : 0;
    (void)given;
    std::tuple<A...> vals;
    bool ok = true;
    ((ok = ok && Take<A>::get(std::get<I>(st), (Py_ssize_t)I < given, std::get<I>(vals))), ...);
    if (!ok) return nullptr;
    return run(std::get<I>(vals)...);
}

template <class R, class Call>
inline PyObject* finish(Call&& c) {
    if constexpr (std::is_void<R>::value) {
        c();
        Py_RETURN_NONE;
    } else return toPy(c());
}

template <class Obj, class... A>
struct MethodCall {
    template <class F>
    static PyObject* run(PyObject* self, PyObject* args, const char* kind, const char* text, const char* fmt, F& f) {
        engine::Ref* r = self ? reinterpret_cast<PY_RefBase*>(self)->m_pRef : nullptr;
        Obj* obj = r ? dynamic_cast<Obj*>(r) : nullptr;
        if (!obj && !ParseOnly()) return PyRef_Inexistence(kind, text, self);
        using R = typename Sig<F>::Result;
        return parseAndRun<A...>(
            args, fmt,
            [&](A&... a) -> PyObject* { return finish<R>([&]() -> decltype(auto) { return f(obj, a...); }); },
            std::index_sequence_for<A...>{});
    }
};

template <class... A>
struct StaticCall {
    template <class F>
    static PyObject* run(PyObject* args, const char* fmt, F& f) {
        using R = typename Sig<F>::Result;
        return parseAndRun<A...>(
            args, fmt, [&](A&... a) -> PyObject* { return finish<R>([&]() -> decltype(auto) { return f(a...); }); },
            std::index_sequence_for<A...>{});
    }
};

template <class... A>
struct RawCall {  // the lambda's first parameter is the wrapper itself (PY_RefBase*)
    template <class F>
    static PyObject* run(PyObject* self, PyObject* args, const char* fmt, F& f) {
        using R = typename Sig<F>::Result;
        auto* w = reinterpret_cast<PY_RefBase*>(self);
        return parseAndRun<A...>(
            args, fmt, [&](A&... a) -> PyObject* { return finish<R>([&]() -> decltype(auto) { return f(w, a...); }); },
            std::index_sequence_for<A...>{});
    }
};

template <class... A>
constexpr bool checkStatic(const char* fmt, std::tuple<A...>*) {
    return formatMatches<std::decay_t<A>...>(fmt);
}
template <class First, class... A>
constexpr bool checkMethod(const char* fmt, std::tuple<First, A...>*) {
    return formatMatches<std::decay_t<A>...>(fmt);
}

template <class F, class First, class... A>
inline PyObject* callMethod(PyObject* self, PyObject* args, const char* kind, const char* text, const char* fmt, F& f,
                            std::tuple<First, A...>*) {
    return MethodCall<std::remove_pointer_t<First>, std::decay_t<A>...>::run(self, args, kind, text, fmt, f);
}
template <class F, class... A>
inline PyObject* callStatic(PyObject* args, const char* fmt, F& f, std::tuple<A...>*) {
    return StaticCall<std::decay_t<A>...>::run(args, fmt, f);
}
template <class F, class First, class... A>
inline PyObject* callRaw(PyObject* self, PyObject* args, const char* fmt, F& f, std::tuple<First, A...>*) {
    return RawCall<std::decay_t<A>...>::run(self, args, fmt, f);
}

// Constructor: parse, create the engine object, link it to the new wrapper. A parse error is
// printed and replaced by Exception(<engine name>), as is a failed creation.
template <class F, class... A>
inline int construct(PyObject* self, PyObject* args, const char* engineName, const char* fmt, F& f, std::tuple<A...>*) {
    auto* w = reinterpret_cast<PY_RefBase*>(self);
    bool created = false;
    PyObject* r = parseAndRun<std::decay_t<A>...>(
        args, fmt,
        [&](std::decay_t<A>&... a) -> PyObject* {
            auto* obj = f(a...);
            if (!obj) return nullptr;
            created = true;
            if (w->m_pRef) PyRef_Unlink(w->m_pRef);  // initialised twice: let the first object go
            PyRef_Link(w, obj);
            Py_RETURN_NONE;
        },
        std::index_sequence_for<A...>{});
    if (r) {
        Py_DECREF(r);
        return 0;
    }
    (void)created;
    return PyRef_ConstructorFailed(engineName);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] documentation drafts
// Defaults from the parameter types, the result type's name.
template <class T>
struct DefaultText {
    static std::string get() { return std::string(); }
};
template <class T>
struct DefaultText<Opt<T>> {
    static std::string get() { return "..."; }
};
template <class T, long long D>
struct DefaultText<Def<T, D>> {
    static std::string get() { return std::to_string(D); }
};

template <class R, class = void>
struct ResultName {
    static std::string get() { return "object"; }
};
template <>
struct ResultName<void> {
    static std::string get() { return "None"; }
};
template <class R>
struct ResultName<R, std::enable_if_t<std::is_integral<R>::value>> {
    static std::string get() { return "int"; }
};
template <class R>
struct ResultName<R, std::enable_if_t<std::is_floating_point<R>::value>> {
    static std::string get() { return "float"; }
};
template <>
struct ResultName<const char*> {
    static std::string get() { return "str"; }
};
template <>
struct ResultName<std::string> {
    static std::string get() { return "str"; }
};
template <>
struct ResultName<engine::Vec2> {
    static std::string get() { return "tuple[float, float]"; }
};
template <>
struct ResultName<engine::Size> {
    static std::string get() { return "tuple[float, float]"; }
};
template <>
struct ResultName<engine::Vec3> {
    static std::string get() { return "tuple[float, float, float]"; }
};
template <>
struct ResultName<engine::Rect> {
    static std::string get() { return "tuple[float, float, float, float]"; }
};
template <>
struct ResultName<engine::Color3B> {
    static std::string get() { return "tuple[int, int, int]"; }
};
template <>
struct ResultName<engine::Color4B> {
    static std::string get() { return "tuple[int, int, int, int]"; }
};
template <class... T>
struct ResultName<std::tuple<T...>> {
    static std::string get() {
        std::string parts;
        ((parts += (parts.empty() ? "" : ", ") + ResultName<std::decay_t<T>>::get()), ...);
        return "tuple[" + parts + "]";
    }
};

template <class... A>
std::vector<std::string> defaultsOf(std::tuple<A...>*) {
    return {DefaultText<std::decay_t<A>>::get()...};
}
template <class First, class... A>
std::vector<std::string> methodDefaultsOf(std::tuple<First, A...>*) {
    return {DefaultText<std::decay_t<A>>::get()...};
}
template <class F>
const char* checkStaticDraft(const char* fmt, const char* names, const char* text, const F&) {
    using R = std::decay_t<typename Sig<F>::Result>;
    return RegisterDoc(
        {fmt, names, text, defaultsOf(static_cast<typename Sig<F>::Args*>(nullptr)), ResultName<R>::get()});
}
template <class F>
const char* checkMethodDraft(const char* fmt, const char* names, const char* text, const F&) {
    using R = std::decay_t<typename Sig<F>::Result>;
    return RegisterDoc(
        {fmt, names, text, methodDefaultsOf(static_cast<typename Sig<F>::Args*>(nullptr)), ResultName<R>::get()});
}

constexpr int flagsFor(const char* fmt) { return fmt[0] == 0 ? METH_NOARGS : METH_VARARGS; }

}  // namespace pyref

#define PY_ARGS_OF_(f) static_cast<typename ::pyref::Sig<decltype(f)>::Args*>(nullptr)

// The skeleton of every method-table macro: the lambda f_ (the trailing arguments), the check of
// FMT against its parameters with CHECK (checkMethod: the first parameter is the object, or
// checkStatic) and against the argument NAMES, and CALL, an expression over self_, args_ and f_
// that parses, runs and builds the result; the entry's docstring draft is made from FMT, NAMES,
// DOC and the lambda's type. Other layers define their own method kinds on it (ENet's client
// methods).
#define PY_METHOD_DEF(NAME, FMT, NAMES, DOC, FLAGS, CHECK, CALL, ...)                                   \
    PyMethodDef {                                                                                       \
        NAME, (PyCFunction)(+[](PyObject* self_, PyObject* args_) -> PyObject* {                        \
            (void)self_;                                                                                \
            auto f_ = __VA_ARGS__;                                                                      \
            static_assert(::pyref::CHECK(FMT, PY_ARGS_OF_(f_)),                                         \
                          "argument format does not match the parameters of " NAME);                    \
            static_assert(::pyref::namesMatch(FMT, NAMES), "one argument name per format unit: " NAME); \
            return CALL;                                                                                \
        }),                                                                                             \
            FLAGS, ::pyref::CHECK##Draft(FMT, NAMES, DOC, __VA_ARGS__)                                  \
    }

#define PY_MT(NAME, TEXT, FMT, NAMES, DOC, ...)                               \
    PY_METHOD_DEF(NAME, FMT, NAMES, DOC, ::pyref::flagsFor(FMT), checkMethod, \
                  ::pyref::callMethod(self_, args_, KIND, TEXT, FMT ":" NAME, f_, PY_ARGS_OF_(f_)), __VA_ARGS__)
#define PY_M(NAME, FMT, NAMES, DOC, ...) PY_MT(NAME, NAME, FMT, NAMES, DOC, __VA_ARGS__)

#define PY_MU(NAME, FMT, NAMES, DOC, ...)                                     \
    PY_METHOD_DEF(NAME, FMT, NAMES, DOC, ::pyref::flagsFor(FMT), checkMethod, \
                  ::pyref::callRaw(self_, args_, FMT ":" NAME, f_, PY_ARGS_OF_(f_)), __VA_ARGS__)

#define PY_S(NAME, FMT, NAMES, DOC, ...)                                                    \
    PY_METHOD_DEF(NAME, FMT, NAMES, DOC, ::pyref::flagsFor(FMT) | METH_STATIC, checkStatic, \
                  ::pyref::callStatic(args_, FMT ":" NAME, f_, PY_ARGS_OF_(f_)), __VA_ARGS__)

// A constructor: the type's docstring is made from its draft (names and text as above).
#define PY_CTOR(ENGINE_NAME, FMT, NAMES, DOC, ...)                                                             \
    ::pyref::RecordCtorDoc(                                                                                    \
        (initproc)(+[](PyObject* self_, PyObject* args_, PyObject*) -> int {                                   \
            auto f_ = __VA_ARGS__;                                                                             \
            static_assert(::pyref::checkStatic(FMT, PY_ARGS_OF_(f_)),                                          \
                          "argument format does not match the constructor parameters of " ENGINE_NAME);        \
            static_assert(::pyref::namesMatch(FMT, NAMES), "one argument name per format unit: " ENGINE_NAME); \
            return ::pyref::construct(self_, args_, ENGINE_NAME, FMT ":" ENGINE_NAME, f_, PY_ARGS_OF_(f_));    \
        }),                                                                                                    \
        ::pyref::checkStaticDraft(FMT, NAMES, DOC, __VA_ARGS__))

#define PY_END \
    PyMethodDef { nullptr, nullptr, 0, nullptr }
