// Check: the preconditions that checked builds verify.
//
//   LIBGAME_EXPECTS(ms_HasInitialize, "XPackFile::Initialize() before Open()");
//
// A broken precondition is a fault of the calling code (an order of calls, a count that must be
// above zero), never of outside input, which gets the documented failure value instead. Debug
// builds (no NDEBUG) and the sanitizer and fuzz builds (LIBGAME_CHECKS, set by CMake) print the
// rule with the file and line to stderr and abort; release builds compile the check away, and
// the code after it keeps its failure value for them. docs/CONVENTIONS.md, "Ownership and threads".
#pragma once

#if !defined(NDEBUG) || defined(LIBGAME_CHECKS)
#define LIBGAME_CHECKED 1  // tests of a precondition expect the stop instead of the failure value
#include <cstdio>
#include <cstdlib>

namespace engine {
[[noreturn]] inline void expectsFailed(const char* cond, const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: precondition broken: %s (%s)\n", file, line, what, cond);
    std::abort();
}
}  // namespace engine

#define LIBGAME_EXPECTS(cond, what) ((cond) ? (void)0 : ::engine::expectsFailed(#cond, what, __FILE__, __LINE__))
#else
#define LIBGAME_CHECKED 0
#define LIBGAME_EXPECTS(cond, what) ((void)0)
#endif
