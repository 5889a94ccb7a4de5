// ScriptPack: the interpreter's own reader of the script archive "<dir>/Script.pkg".
//
// Independent of the engine pack list: one archive, a cache of a single element (each newly
// loaded element replaces the previous one), no mutex. Use it only on the interpreter's thread.
// Element names are the paths below "Script.pkg" ("init.o", "ui/__init__.o", "lib/x.o").
// File objects are plain records with a reference count and a table of operations, so the
// import hook can keep them without C++ ownership rules.
//
// Damage: a module's bytes run as code, so each one is checked before it is unmarshalled
// (IsElementIntact) against the CRC-32 that the archive's element list "Script.pkg.txt" records
// for it. The list is the one record of per-element CRCs that the builder, the merge and the
// update already keep and ship beside the archive, and it is tied to the archive by the index
// CRC: with a matching list, an index whose CRC differs from the trailer's fails the open. An
// archive without its list (or with another archive's) is read unchecked, as before. The pack
// manager rewrites a list lying beside an archive it changes (KvPackFileManager::ClosePack), so
// a merged module is never checked against the CRC of the bytes it replaced.
#pragma once
#include <cstddef>
#include <cstdint>

bool PF_LoadScriptFiles(const char* dir);  // clears, then opens dir + "/Script.pkg"
void PF_ClearScriptFiles();
// True when the last PF_LoadScriptFiles found a Script.pkg file that is not a readable archive,
// or an element of it has since failed its check (scriptpack::IsElementIntact).
bool PF_ScriptFilesDamaged();

namespace scriptpack {

struct ScriptElemRef {
    uint32_t nHashId = 0;  // 0 while closed
    uint32_t nElemIndex = 0;
    int32_t nOffset = 0;  // read position
    uint32_t nSize = 0;
};

struct ScriptFile;
struct ScriptFileOps {
    int (*AddRef)(ScriptFile*);
    int (*Release)(ScriptFile*);
    void (*Delete)(ScriptFile*);
    unsigned (*Read)(ScriptFile*, void* dst, unsigned length);
    unsigned (*Write)(ScriptFile*, const void* src, unsigned length);  // always 0
    void* (*GetBuffer)(ScriptFile*);
    long (*Seek)(ScriptFile*, long offset, int whence);
    long (*Tell)(ScriptFile*);
    unsigned (*GetSize)(ScriptFile*);
    void (*Close)(ScriptFile*);
    bool (*Open)(ScriptFile*, const char* name);
};

struct ScriptFile {
    const ScriptFileOps* ops;
    int32_t nRefCount;  // a Release that finds 1 or less frees the record
    ScriptElemRef elem;
    uint8_t* pBuffer;  // whole element once GetBuffer ran (malloc)
};

bool IsOpen();     // the script archive is open
bool IsChecked();  // its element list matched: elements are checked against their CRCs
// True when the element's whole content `data` (GetBuffer) has the CRC its list records, or when
// there is nothing to check it against; false marks the script files damaged.
bool IsElementIntact(const ScriptFile* file, const void* data);
const char* GetArchivePath();
bool PF_IsFileExistInPack(const char* name);
ScriptFile* PF_OpenFile(const char* name);  // null when absent; no disk fallback

bool pfexists(const char* name);
ScriptFile* pfopen(const char* name, const char* mode);
void pfclose(ScriptFile* file);
unsigned pfread(void* buffer, size_t size, size_t count, ScriptFile* file);  // bytes
unsigned pfwrite(const void* buffer, size_t size, size_t count, ScriptFile* file);
long pfseek(ScriptFile* file, long offset, int whence);
long pftell(ScriptFile* file);
unsigned pfsize(ScriptFile* file);

// This copy's scramble functions return the length.
unsigned PF_Compress(const void* src, unsigned len, void* dst, unsigned& outLen, int level);
unsigned PF_Decompress(const void* src, unsigned len, void* dst, unsigned& outLen);

// Opens an archive from any path (for tools and tests); PF_LoadScriptFiles uses it.
bool OpenArchive(const char* path);
// The open archive's ids in index order, for tools that walk every element.
unsigned GetElemCount();
uint32_t GetElemId(unsigned index);  // 0 when out of range
ScriptFile* OpenById(uint32_t id);   // as PF_OpenFile, by id

}  // namespace scriptpack
