// Runs a program as a child process and hands back its exit status and everything it printed,
// for tests that drive the library one process per run (as on a phone), mostly through gamerun.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct RunResult {
    int status = -1;  // the exit status; -1 when it did not start or did not exit normally
    std::string out;  // stdout and stderr together
    bool has(const std::string& s) const { return out.find(s) != std::string::npos; }
    // How often `s` stands in the output (overlapping occurrences count).
    size_t count(const std::string& s) const;
    // The integer printed after `key` and a space (first occurrence), or -1.
    long number(const std::string& key) const;
};

// Runs argv[0] (a path, not looked up on PATH) with these arguments and this process's
// environment, and waits for it to end.
RunResult runProcess(const std::vector<std::string>& argv);

// The environment for a java process that loads the library: this process's, with `extra`
// ("NAME=value") replacing what it names; under the sanitizers also the runtime first
// (LD_PRELOAD) and the embedded-VM options (ASAN_OPTIONS), replacing any already set.
std::vector<std::string> javaEnvironment(const std::vector<std::string>& extra);

// A long run with its output in a file: argv[0] (a path) with exactly the environment env, stdout
// and stderr written to `out`; whileRunning(pid), when given, is called every 20 ms until the
// process ends. A process still running after `seconds` is killed.
struct FileRun {
    bool started = false;
    bool timedOut = false;
    int status = -1;  // the exit status; -1 when it did not start or did not exit normally
};
FileRun runToFile(std::vector<std::string> argv, std::vector<std::string> env, const std::string& out, int seconds,
                  const std::function<void(pid_t)>& whileRunning = {});

// build/bin/gamerun with these arguments.
RunResult gamerun(const std::vector<std::string>& args);

}  // namespace testsupport
