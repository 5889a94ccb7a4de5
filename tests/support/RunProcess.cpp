// Runs a program as a child process and hands back its exit status and everything it printed, for tests that drive
// the library one process per run (as on a phone), mostly through gamerun; the interface and its contracts:
// RunProcess.h.
#include "RunProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

// Starts programs with posix_spawn and collects the result in one of two ways. runProcess reads
// both output streams through a pipe into memory and has no time limit; runToFile sends them to a
// file and polls the child, so it can call back and enforce a deadline. gamerun is a thin layer
// over runProcess, while javaEnvironment only builds an environment list that fits runToFile's env
// argument.
extern char** environ;

namespace testsupport {

size_t RunResult::count(const std::string& s) const {
    size_t n = 0;
    // Stepping by one rather than by the length of s lets matches overlap: "aa" is counted twice
    // in "aaa".
    for (size_t p = out.find(s); p != std::string::npos; p = out.find(s, p + 1)) ++n;
    return n;
}

long RunResult::number(const std::string& key) const {
    std::smatch m;
    // The key goes into the pattern unescaped, so regex characters in it keep their special
    // meaning. With key "level", the output "level 12" gives 12.
    if (std::regex_search(out, m, std::regex(key + " (-?[0-9]+)"))) return std::stol(m[1]);
    return -1;
}

RunResult runProcess(const std::vector<std::string>& all) {
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    pid_t pid = 0;
    RunResult r;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent must drop its own write end, or the read loop below would never see end of file.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        r.out = "spawn failed";
        return r;
    }
    // The pipe is drained before waitpid, because a child that filled it would block on writing
    // and never exit.
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

FileRun runToFile(std::vector<std::string> args, std::vector<std::string> env, const std::string& out, int seconds,
                  const std::function<void(pid_t)>& whileRunning) {
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the open action: it copies descriptor 1, which by then is the file.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    FileRun r;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return r;
    r.started = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int st = 0;
    // WNOHANG answers 0 while the child runs; the call that ends the loop also reaps it and fills
    // st.
    while (waitpid(pid, &st, WNOHANG) == 0) {
        if (whileRunning) whileRunning(pid);
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child so no zombie remains; status stays -1.
            waitpid(pid, &st, 0);
            r.timedOut = true;
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    return r;
}

std::vector<std::string> javaEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env = extra;
#ifdef LIBGAME_ASAN_RUNTIME
    env.push_back(std::string("LD_PRELOAD=") + LIBGAME_ASAN_RUNTIME);
    env.push_back(std::string("ASAN_OPTIONS=") + LIBGAME_JVM_ASAN_OPTIONS);
#endif
    // Fixes the count before inherited entries are appended, so those are compared only with the
    // overriding ones.
    const size_t own = env.size();
    auto named = [&env, own](const std::string& kv) {
        // Keeping the "=" makes the match exact: "PATH=" does not match "PATH_X=1".
        std::string name = kv.substr(0, kv.find('=') + 1);
        for (size_t i = 0; i < own; ++i)
            if (env[i].compare(0, name.size(), name) == 0) return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!named(*e)) env.emplace_back(*e);
    return env;
}

RunResult gamerun(const std::vector<std::string>& args) {
    std::vector<std::string> all = {LIBGAME_BINARY_DIR "/bin/gamerun"};
    all.insert(all.end(), args.begin(), args.end());
    return runProcess(all);
}

}  // namespace testsupport
