// MyMapLog: the map world's leveled log and its clock.
//
// Use:
//   MYMAP_LOGL(2, "map %s load timeout %lu", name, ms);   // level 2: "[ERROR]:" on stderr
//
// A message is written only when the threshold g_nLogLevel is at or below its level (the
// threshold starts at 3, so the map world is quiet unless a script or test lowers it). Level 1
// goes to the interpreter's standard output as "[DEBUG]:<text>", level 2 to its standard error as
// "[ERROR]:<text>"; other levels write nothing. The text is formatted into 4096 bytes, line
// breaks become spaces, and it reaches the interpreter as a string value (never as source).
// Without a running interpreter the same line goes to the process's stdout or stderr.
//
// MyMapNowMs is the map world's wall clock in milliseconds (wrapping 32 bits); tests replace it
// with MyMapSetClock to step time without sleeping. Main thread only.
#pragma once
#include <cstdint>

extern int g_nLogLevel;     // threshold; 3 at start
extern int g_nCurLogLevel;  // level of the message being written

void MYMAP_LOG(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define MYMAP_LOGL(level, ...)        \
    do {                              \
        if (g_nLogLevel <= (level)) { \
            g_nCurLogLevel = (level); \
            MYMAP_LOG(__VA_ARGS__);   \
        }                             \
    } while (0)

uint32_t MyMapNowMs();
// Null restores the wall clock.
void MyMapSetClock(uint32_t (*clock)());
