// PackHash: element ids and the index scramble of pack archives.
//
// An element is found only by the 32-bit id of its path; the name itself is never stored in an
// archive. PF_GetFileNameHash folds ASCII case, treats '/' and '\' alike, ignores a leading "./",
// a leading separator and repeated separators. PF_StringHash is the same mixing with no
// normalisation, a general string hash for other subsystems.
// PF_Compress / PF_Decompress are one length-preserving XOR transform (dst[i] = src[i] ^ i);
// src and dst may be the same buffer.
#pragma once
#include <cstddef>
#include <cstdint>

uint32_t PF_GetFileNameHash(const char* name);
uint32_t PF_StringHash(const char* text);
// Hash of a name of known length (may hold NUL bytes); same rules as PF_GetFileNameHash.
uint32_t PF_GetFileNameHashN(const char* name, size_t len);

bool PF_Compress(const void* src, unsigned len, void* dst, unsigned& outLen, int level);
bool PF_Decompress(const void* src, unsigned len, void* dst, unsigned& outLen);
