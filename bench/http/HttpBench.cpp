// HTTP request rate: N GET requests through the scripts' CHttpRequestObject (queued, one after
// another; a gamerun script whose frames are paced at the game's 60 a second, the renderer held to
// kRenderThreads threads), against libcurl doing the same requests from C with one
// easy handle and the same request headers, both on the local HTTP stand-in, the two sides taking
// turns round by round. The script's time ends at the callback of its last answer. Goal: at least
// 0.9 of curl's rate.
// Measured (15 cores, load 45-100, taskset -c 2-14, three runs): 0.83-0.86, and 0.76-0.79 to the end
// of the last answer's frame. What is left: inside gamerun the client's worker takes 1.1-1.2x the
// time curl's loop takes for the same requests (18-19 us of CPU a request against curl's 17; the
// same client in a plain C++ process, answers taken every 16.7 ms, comes to 0.9-1.0 of curl), and
// the last answer waits for the next frame (0-17 ms).
#include <curl/curl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchTimer.h"

namespace {
constexpr int kRequests = 4000;
constexpr int kRounds = 5;
constexpr const char* kRenderThreads = "2";  // llvmpipe's threads for the script side's frames

size_t sink(char*, size_t size, size_t n, void*) { return size * n; }
size_t keep(char* p, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(p, size * n);
    return size * n;
}

// The options HttpClient gives every transfer that change what goes on the wire.
void sameRequest(CURL* c, const std::string& url) {
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
}

std::string curlHeaders(const std::string& url) {
    std::string body;
    CURL* c = curl_easy_init();
    sameRequest(c, url);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keep);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(c);
    curl_easy_cleanup(c);
    return body;
}

// One round: a warm-up pass for the connection, then the timed pass.
double curlRate(const std::string& url) {
    CURL* c = curl_easy_init();
    sameRequest(c, url);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, sink);
    double rate = 0;
    for (int pass = 0; pass < 2; ++pass) {
        benchtimer::Stopwatch w;
        for (int i = 0; i < kRequests; ++i)
            if (curl_easy_perform(c) != CURLE_OK) return 0;
        rate = kRequests / w.seconds();
    }
    curl_easy_cleanup(c);
    return rate;
}

// Runs a command and returns its first line that starts with `prefix` (without it), or "".
std::string lineOf(const std::string& cmd, const char* prefix) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "";
    char buf[4096];
    std::string found;
    bool seen = false;
    while (fgets(buf, sizeof buf, p)) {
        std::string line(buf);
        if (!seen && line.rfind(prefix, 0) == 0) {
            found = line.substr(std::string(prefix).size());
            seen = true;
        }
    }
    pclose(p);
    while (!found.empty() && (found.back() == '\n' || found.back() == '\r')) found.pop_back();
    return found;
}

std::string scriptCommand(const std::string& args) {
    return std::string("SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=") + kRenderThreads + " " + LIBGAME_GAMERUN +
           " --quiet --realtime --script " + LIBGAME_HTTP_BENCH_SCRIPT + " " + args;
}

// Python's repr of a str, as the script prints it, for the header comparison.
std::string pyRepr(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\n') out += "\\n";
        else if (c == '\'') out += "\\'";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out + "'";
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
    std::string base = "http://127.0.0.1:" + std::to_string(port);
    std::string url = base + "/ok";
    curl_global_init(CURL_GLOBAL_DEFAULT);

    // Both sides must put the same request on the wire.
    std::string theirHeaders = pyRepr(curlHeaders(base + "/headers"));
    std::string ourHeaders = lineOf(scriptCommand("--headers " + base + "/headers " + url + " 1"), "HEADERS ");
    bool sameHeaders = theirHeaders == ourHeaders;

    double theirs = 0, ours = 0, oursFrameEnd = 0;
    for (int round = 0; round < kRounds; ++round) {
        theirs = std::max(theirs, curlRate(url));
        std::string out = lineOf(scriptCommand(url + " " + std::to_string(kRequests)), "RATE ");
        double rate = 0, frameEnd = 0;
        if (std::sscanf(out.c_str(), "%lf %lf", &rate, &frameEnd) == 2) {
            ours = std::max(ours, rate);
            oursFrameEnd = std::max(oursFrameEnd, frameEnd);
        }
    }
    if (pid > 0) kill(static_cast<pid_t>(pid), SIGTERM);
    pclose(server);
    std::printf("%d GET requests to the local stand-in, one after another; best of %d rounds taken in turn\n",
                kRequests, kRounds);
    std::printf("request headers the same on both sides: %s\n", sameHeaders ? "yes" : "NO");
    if (!sameHeaders) std::printf("  curl:   %s\n  script: %s\n", theirHeaders.c_str(), ourHeaders.c_str());
    std::printf("%-44s %8.0f requests/s\n", "libcurl from C (one easy handle)", theirs);
    std::printf("%-44s %8.0f requests/s   ratio %.2f (goal >= 0.9)\n", "CHttpRequestObject, frames at 60/s", ours,
                theirs > 0 ? ours / theirs : 0);
    std::printf("%-44s %8.0f requests/s   ratio %.2f\n", "  the same, to the end of the last frame", oursFrameEnd,
                theirs > 0 ? oursFrameEnd / theirs : 0);
    return ours > 0 && theirs > 0 && sameHeaders ? 0 : 1;
}
