// ScriptLog: where the script layer's messages go; the interface and its contracts: ScriptLog.h.
#include "script/ScriptLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/Log.h"
#include "util/Log.h"

void ScriptLogPrint(const char* text) {
    if (!text) text = "";
    std::string line = text;
    // One line per message: a trailing line break belongs to the message, not to the log.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    Common::Detail::CLog::Instance()->Printf("%s", line.c_str());
    engine::logLine(line);
}

void ScriptLogPrintf(const char* format, ...) {
    char buf[4096];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    ScriptLogPrint(buf);
}
