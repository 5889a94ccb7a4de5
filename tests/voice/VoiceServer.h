// The stand-in voice service (tools/voice_service) as a child process on a free port, for the
// duration of a test. The environment given is added to this process's.
#pragma once
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

// Starts a Python service as a child process, learns its port from the first line it prints, and
// stops it when the object goes out of scope. The constructor waits for that line, so once ok() is
// true the port is known and url() can be used. Any failure on the way leaves the port at 0, which
// is what ok() reports.
extern char** environ;

namespace voicetest {

class VoiceServer {
public:
    explicit VoiceServer(const std::string& dataDir, std::vector<std::string> extraArgs = {},
                         std::vector<std::string> env = {}) {
        // Port 0 lets the system pick a free one, so tests running side by side do not collide.
        std::vector<std::string> args = {"/usr/bin/python3", LIBGAME_SOURCE_DIR "/tools/voice_service/voice_service.py",
                                         "--port",           "0",
                                         "--data",           dataDir};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        std::vector<char*> argv;
        // The pointers refer into the strings of args, so args must be complete before this loop
        // and unchanged until the spawn.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envStore;
        for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
        envStore.insert(envStore.end(), env.begin(), env.end());
        std::vector<char*> envp;
        for (auto& e : envStore) envp.push_back(e.data());
        envp.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The child's standard output becomes the write end of the pipe, where the port line
        // arrives.
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        if (posix_spawn(&m_pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        // With the parent's write end closed, a child that dies early gives fgets an end of file
        // instead of blocking it.
        close(fds[1]);
        FILE* out = fdopen(fds[0], "r");
        char line[256];
        if (m_pid > 0 && out && fgets(line, sizeof line, out)) sscanf(line, "voice_service listening on %d", &m_port);
        if (out) fclose(out);
    }
    ~VoiceServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int st;
            // Waiting after the signal reaps the child, so no zombie is left and the service is
            // gone before the test continues.
            waitpid(m_pid, &st, 0);
        }
    }
    // A copy would signal and wait for the same process a second time.
    VoiceServer(const VoiceServer&) = delete;
    VoiceServer& operator=(const VoiceServer&) = delete;

    int port() const { return m_port; }
    bool ok() const { return m_port > 0; }
    std::string url(const std::string& path, const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace voicetest
