// ZeroPack: sproto's zero-packing, byte for byte.
//
// Packing takes the input in 8-byte groups (a short last group padded with zeros). A group is a
// header byte (bit i set when byte i is non-zero) followed by its non-zero bytes; runs of dense
// groups are written raw as 0xFF, count - 1, then the groups verbatim. A group with 8 non-zero
// bytes opens or joins a run; one with 6 or 7 only joins an open run; a run holds at most 256
// groups. Unpacking expands either form; its output length is a multiple of 8.
//
// Both functions write at most `bufsz` bytes and return the length the whole result needs (call
// again with a larger buffer when it exceeds bufsz); sproto_unpack returns -1 for malformed input.
#pragma once
#include <cstddef>

int sproto_pack(const void* src, int srcsz, void* buffer, int bufsz);
int sproto_unpack(const void* src, int srcsz, void* buffer, int bufsz);

// Upper bound of the packed size of n bytes.
inline size_t sproto_pack_bound(size_t n) { return (n + 7) / 8 * 10 + 2; }
