// A script fixture for the label, drawing and effect types: an offscreen GL view for the binary,
// a per-process data folder, and small writers for the images and files the types load.
#pragma once
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "BindingsFixture.h"
#include "TestFiles.h"
#include "TestImages.h"
#include "platform/GLViewImpl.h"
#include "platform/Image.h"
#include "script/PyRef.h"

class EngineKindsTest : public ScriptTest {
protected:
    static bool haveGL() { return view() != nullptr; }
    static engine::GLViewImpl* view() {
        static engine::GLViewImpl* v = nullptr;
        static bool tried = false;
        if (!tried) {
            tried = true;
            v = engine::GLViewImpl::create("bindings_kinds_tests", 64, 64);
            if (v) v->retain();
        }
        return v;
    }
    static std::string dir() {
        std::string d = std::string(LIBGAME_BINARY_DIR) + "/bindings_kinds_data_" + std::to_string(getpid());
        mkdir(d.c_str(), 0755);
        return d;
    }
    // Functions and classes a test defines refer back to the namespace: empty it first so the
    // scene and the test's objects go with the test instead of waiting for a collection.
    void TearDown() override {
        if (m_ns) PyDict_Clear(m_ns);
        ScriptTest::TearDown();
    }
    // The folder is flat: its files, then the folder itself.
    static void TearDownTestSuite() {
        std::string d = dir();
        if (DIR* h = opendir(d.c_str())) {
            while (dirent* e = readdir(h))
                if (e->d_name[0] != '.') unlink((d + "/" + e->d_name).c_str());
            closedir(h);
        }
        rmdir(d.c_str());
    }
    static std::string writeFile(const std::string& name, const std::string& text) {
        std::string p = dir() + "/" + name;
        testsupport::writeFile(p, text);
        return p;
    }
    // A w x h image of one colour.
    static std::string writePng(const std::string& name, int w, int h, unsigned char r = 200, unsigned char g = 200,
                                unsigned char b = 200, unsigned char a = 255) {
        return testsupport::writeSolidPng(dir() + "/" + name, w, h, r, g, b, a);
    }
    // The engine object behind a script variable, as kind T (null when unbound or another kind).
    template <class T>
    T* object(const char* name) {
        PyObject* o = PyDict_GetItemString(m_ns, name);
        return o ? PyRef_Arg<T>(o) : nullptr;
    }
    // The warning an unbound wrapper held in a script variable writes for a method.
    std::string inexistence(const char* kind, const char* method, const char* var) {
        char buf[256];
        snprintf(buf, sizeof buf, "Warning: %s %s failed( %p is inexistence )", kind, method,
                 (void*)PyDict_GetItemString(m_ns, var));
        return buf;
    }
    // A method called on an unbound wrapper: the script type and call, and the kind and method
    // texts of the warning it writes.
    struct UnboundCall {
        const char* type;
        const char* call;
        const char* kind;
        const char* text;
    };
    // Each call, on a wrapper of its type that is bound to nothing, returns None and warns.
    void expectUnboundCallsWarn(std::initializer_list<UnboundCall> calls) {
        for (const UnboundCall& c : calls) {
            run(std::string("u = ") + c.type + ".__new__(" + c.type + "); r = u." + c.call + "\n");
            EXPECT_EQ(evalInt("r is None"), 1) << c.type << "." << c.call;
            EXPECT_TRUE(m_log->contains(inexistence(c.kind, c.text, "u"))) << c.type << "." << c.call << "\n"
                                                                           << m_log->text();
            run("del u\n");
        }
    }
};
