// ScriptError: the one printer of script errors and the program's message writer.
//
//   Python::PythonError()            takes and clears the pending interpreter error; prints the
//                                    traceback lines (each with its source line when the source
//                                    is readable), "type: value" and the callback being called
//                                    (ScriptCallbacks.h) to the program log and, when an
//                                    error-log path is set, appends them to that file
//   Python::EngineError(text, flag)  a program message through the same two channels
//   Python::GetFormatString(fmt,...) printf into one shared 4096-byte buffer (valid until the
//                                    next call; main thread only)
//   Python::SetErrorLogPath(path)    EDebug.SetStdErr: at most 259 characters are kept
//
// Never raises and never leaves an error pending; safe to call with no error set.
#pragma once
#include <string>

namespace Python {

void PythonError();
void EngineError(const char* text, bool engineFlag);
const char* GetFormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

void SetErrorLogPath(const char* path);
const char* GetErrorLogPath();

// The program log (Engine.log through CLog, and the engine log). EDebug.Print writes here.
void LogText(const char* text);

// The time stamp line of the error log, "[%d-%02d-%2d %02d:%02d.%02d]" (no line break), for a
// given time; exposed so that its format can be checked with a fixed clock.
std::string ErrorLogStamp(long long epochSeconds);

}  // namespace Python
