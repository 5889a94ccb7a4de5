// PackOperations: one job per call on the process-wide manager, with the tools' log lines.
//
//   PackInitialize();  MergePkg(dst, src);  PackUnitialize();
//
// MergePkg folds src into dst (src's elements replace dst's of the same id); UpdatePkg builds
// out from patch plus the elements of base that patch lacks; DiffPkg builds out from the
// elements of new that differ from old; ExtractPkg writes one element (or all of them) to disk;
// PackFolder packs a folder. Arguments are full paths. Results: true or false, with "SUCCESS:" /
// "ERROR:" lines in the engine log; an interrupted scan is reported in the log and the counts.
// One operation at a time, on the caller's thread.
#pragma once
#include <cstdint>

class KvPackFileManager;
struct ELEM_FILE_INFO;

extern KvPackFileManager* g_PackFileManager;
extern int g_nPackIndex;
extern char g_StringTable[4][260];
extern uint32_t g_nVersion;

bool PackInitialize();
void PackUnitialize();
bool MergePkg(const char* dst, const char* src);
bool UpdatePkg(const char* out, const char* base, const char* patch);
bool DiffPkg(const char* out, const char* oldPack, const char* newPack);
bool ExtractPkg(const char* pack, const char* extra, const char* name, const char* outPath);
bool PackFolder(const char* pack, const char* root, const char* folder);

// True when the last MergePkg, UpdatePkg or DiffPkg stopped part-way through its scan (it still
// returned true, as those operations do; the log has the "interrupt" line).
bool PackOperationInterrupted();

// Tools that keep element lists beside the archives they write switch this on (off by default).
void PackSetSaveElementLists(bool on);

// Source archives in managers of their own (null when they do not open).
KvPackFileManager* LoadPackFile(const char* path);
KvPackFileManager* LoadPackFiles(const char* first, const char* second);
bool AddFileToPkgFilter(const char* path);
