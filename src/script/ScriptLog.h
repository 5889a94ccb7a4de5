// ScriptLog: where the script layer's messages go. Every line is written to the program log
// ("Engine.log", CLog) and to the engine log (stderr and its sinks, which tests capture).
#pragma once

void ScriptLogPrint(const char* text);
void ScriptLogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
