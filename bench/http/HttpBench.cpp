// HTTP request rate: N GET requests through the scripts' CHttpRequestObject (queued, one after
// another; a gamerun script), against libcurl doing the same requests from C with one easy
// handle, both on the local HTTP stand-in in the same run. Goal: at least 0.8 of curl's rate.
#include <curl/curl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchTimer.h"

namespace {
constexpr int kRequests = 400;

size_t sink(char*, size_t size, size_t n, void*) { return size * n; }

double curlRate(const std::string& url) {
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, sink);
    double best = 0;
    for (int round = 0; round < 4; ++round) {
        benchtimer::Stopwatch w;
        for (int i = 0; i < kRequests; ++i)
            if (curl_easy_perform(c) != CURLE_OK) return 0;
        if (round > 0) best = std::max(best, kRequests / w.seconds());
    }
    curl_easy_cleanup(c);
    return best;
}

// Runs a command and returns its first line that starts with `prefix`, or "".
std::string lineOf(const std::string& cmd, const char* prefix) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "";
    char buf[512];
    std::string found;
    while (fgets(buf, sizeof buf, p))
        if (found.empty() && std::string(buf).rfind(prefix, 0) == 0) found = buf;
    pclose(p);
    return found;
}
}  // namespace

int main() {
    // The stand-in on a free port; its first line names the port.
    std::string cmd = std::string(LIBGAME_PYTHON_EXE) + " " + LIBGAME_HTTP_STANDIN + " & echo PID $!";
    FILE* server = popen(cmd.c_str(), "r");
    if (!server) return 1;
    char line[128];
    int port = 0;
    long pid = 0;
    for (int i = 0; i < 2 && fgets(line, sizeof line, server); ++i) {
        if (std::sscanf(line, "PORT %d", &port) == 1) continue;
        std::sscanf(line, "PID %ld", &pid);
    }
    if (!port) {
        std::fprintf(stderr, "http_bench: the stand-in did not start\n");
        return 1;
    }
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/ok";
    curl_global_init(CURL_GLOBAL_DEFAULT);
    double theirs = curlRate(url);
    std::string out = lineOf(std::string("SDL_VIDEODRIVER=offscreen ") + LIBGAME_GAMERUN + " --quiet --script " +
                                 LIBGAME_HTTP_BENCH_SCRIPT + " " + url + " " + std::to_string(kRequests),
                             "RATE ");
    double ours = out.empty() ? 0 : std::atof(out.c_str() + 5);
    if (pid > 0) kill(static_cast<pid_t>(pid), SIGTERM);
    pclose(server);
    std::printf("%d GET requests to the local stand-in, one after another\n", kRequests);
    std::printf("%-40s %8.0f requests/s\n", "libcurl from C (one easy handle)", theirs);
    std::printf("%-40s %8.0f requests/s   ratio %.2f (target >= 0.8)\n", "CHttpRequestObject from a script", ours,
                theirs > 0 ? ours / theirs : 0);
    return ours > 0 && theirs > 0 ? 0 : 1;
}
