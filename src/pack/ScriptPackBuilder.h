// ScriptPackBuilder: compiles a Python source tree into the script archive "Script.pkg".
//
// Every "<path>.py" below the source folder becomes the element "<path>.o" holding one
// marshalled code object (no header), compiled by the embedded interpreter so that the marshal
// format is the library's own; a package's "__init__.py" becomes "<pkg>/__init__.o". Code
// objects carry the relative source path as their file name, for tracebacks.
// Needs a running interpreter (Py_Initialize...) on the calling thread. Part of game_scriptpack.
#pragma once
#include <string>
#include <vector>

struct ScriptPackSource {
    std::string path;    // relative, with '/', ending ".py"
    std::string source;  // the text
    long mtime = 0;
};

// Compiles one module; false with the interpreter's message in `error`.
bool CompileScriptModule(const std::string& source, const std::string& filename, std::string& marshalled,
                         std::string& error);
// Collects every .py file below `srcDir` (sorted; folders named "__pycache__" are skipped).
bool CollectScriptSources(const std::string& srcDir, std::vector<ScriptPackSource>& out, std::string& error);
// Writes the archive (and its element list "<outPkg>.txt"); `count` gets the number of modules.
bool BuildScriptPack(const std::string& outPkg, const std::vector<ScriptPackSource>& sources, int& count,
                     std::string& error);
