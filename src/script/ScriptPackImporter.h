// ScriptPackImporter: makes `import` find modules inside the script archive "Script.pkg".
//
// A meta-path finder and loader written against the interpreter's C API. For every search-path
// entry that contains "Script.pkg" (the boot puts "<script path>/Script.pkg" and
// "<script path>/Script.pkg/lib" on sys.path), the element name is the text after "Script.pkg"
// and one separator, followed by the module's own part: a package is "<name>/__init__.o", a
// module "<name>.o". Each element holds one marshalled code object with no header; it runs as
// the module's body. The archive itself is opened with PF_LoadScriptFiles (pack/ScriptPack.h).
// An element that fails its CRC check is never unmarshalled: the import raises ImportError
// ("the script [main.o] in the script pack [...] is damaged") and the script files count as damaged.
//
// Call InstallScriptPackImporter() before the first script import. Called before the interpreter
// starts, it installs itself as the interpreter's import system comes up (so it is in place for
// the very first import); called after, it installs at once. The finder sits before the
// interpreter's path finder, after its built-in and frozen importers. Interpreter thread only.
#pragma once

bool InstallScriptPackImporter();
bool IsScriptPackImporterInstalled();
