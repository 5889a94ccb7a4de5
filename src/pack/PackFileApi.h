// The PF_ functions and the flat pf* wrappers: pack-aware file access by name.
//
// PF_OpenFile decides where a name lives. Without an app work path W: packs other than slot 0,
// then disk (and "mini/<id>" for the mini edition), then slot 0. With W: a name inside W is read
// from disk only; any other name from the packs (newest first, slot 0 last) or, for the mini
// edition, from W + "mini/<id>"; a relative name never reads the disk directly.
// Objects returned are released by the caller (Release or pfclose).
// PF_InstallFileSource routes the engine FileUtils' pack-aware existence test and whole-file
// read through this layer; call it once at boot. Its content check (getContents with `intact`)
// holds an element's bytes to its archive's element list (XPackFile::IsElemContentIntact).
//
// [SECTION] paths
// [SECTION] existence
// [SECTION] the pack list
// [SECTION] file objects
// [SECTION] flat wrappers (a null file gives 0)
// [SECTION] engine hook
#pragma once
#include <cstddef>

#include "pack/IFile.h"
#include "pack/PackHash.h"

enum { PF_MAX_PATH = 260 };  // path buffers of the pack layer: at most 259 characters

// ---------------------------------------------------------------------------------------------
// [SECTION] paths
int PF_SetRootPath(const char* path);
const char* PF_GetRootPath();
bool PF_PathIsRelative(const char* path);
void PF_GetFullPath(char* out /*PF_MAX_PATH*/, const char* path);  // "" when not found

// ---------------------------------------------------------------------------------------------
// [SECTION] existence
bool PF_IsFileExist(const char* path, bool diskOnly);
bool PF_IsFileExistInPack(const char* name);

// ---------------------------------------------------------------------------------------------
// [SECTION] the pack list
bool PF_LoadPkgFiles(const char* listFile);
bool PF_LoadPkgFile(int slot, const char* name);
void PF_ClearPkgFiles();
void PF_ClearPkgFile(int slot);

// ---------------------------------------------------------------------------------------------
// [SECTION] file objects
IFile* PF_OpenFile(const char* name, const char* mode);
KvSingleFile* PF_OpenSingleFile(const char* path, const char* mode);
KvSingleFile* PF_CreateFile(const char* path);
bool PF_CreateDirectoryA(const char* path);  // kept for callers; does nothing

// ---------------------------------------------------------------------------------------------
// [SECTION] flat wrappers (a null file gives 0)
IFile* pfopen(const char* name, const char* mode);
void pfclose(IFile* file);
unsigned pfread(void* buffer, size_t size, size_t count, IFile* file);  // bytes, not items
unsigned pfwrite(const void* buffer, size_t size, size_t count, IFile* file);
long pfseek(IFile* file, long offset, int whence);
long pftell(IFile* file);
unsigned pfsize(IFile* file);
bool pfexists(const char* name);

// ---------------------------------------------------------------------------------------------
// [SECTION] engine hook
void PF_InstallFileSource();  // FileUtils::setFileSource with this layer
void PF_UninstallFileSource();
