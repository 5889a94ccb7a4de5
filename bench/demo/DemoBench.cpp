// Frame times of the running demo: its map scene at 1136 x 640 with the panels over it and 30
// roles walking the route search (the view following one of them, so tiles stream), on the
// software renderer. A gamerun script (demo_bench.py) times every frame; this prints the
// percentiles next to two baselines from the same run: the same map and panels without roles,
// and an empty scene. The software renderer runs a fixed number of threads (kRenderThreads), so
// the figures do not move with the machine's core count. The main thread's CPU time per frame is
// shown beside its share of the frames' wall time (the renderer's own threads work outside it).
// Goals: median frame <= 16.7 ms; once the map is loaded, the 99th percentile <= 2x the median
// (the worst of the frames is shown beside it: one frame of ~500 on a shared machine says little).
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "BenchTimer.h"

namespace {
constexpr int kFrames = 600;
constexpr const char* kRenderThreads = "4";  // llvmpipe's threads (LP_NUM_THREADS)

struct Scene {
    int frames = 0;
    double median = 0, p95 = 0, p99 = 0, worst = 0, p99After = 0, worstAfter = 0, cpuMs = 0, share = 0;
};

void row(const char* label, const Scene& s, const Scene& base) {
    std::printf("%-34s %6.2f %6.2f %6.2f %7.2f %7.2f %7.2f  %5.2f %4.0f%%   x%.2f\n", label, s.median, s.p95, s.p99,
                s.worst, s.p99After, s.worstAfter, s.cpuMs, s.share * 100,
                base.median > 0 ? s.median / base.median : 0);
}
}  // namespace

int main() {
    std::string cmd = std::string("SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=") + kRenderThreads + " " +
                      LIBGAME_GAMERUN + " --quiet --size 1136x640 --script " + LIBGAME_DEMO_BENCH_SCRIPT + " " +
                      LIBGAME_DEMO_ASSETS + " " + LIBGAME_DEMO_SCRIPTS + " " + std::to_string(kFrames);
    benchtimer::Stopwatch run;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return 1;
    std::map<std::string, Scene> scenes;
    std::string notes;  // the script's other lines, printed after the table
    char buf[512];
    while (fgets(buf, sizeof buf, p)) {
        char name[64];
        Scene s;
        if (std::sscanf(buf,
                        "SCENE %63s frames %d median %lf p95 %lf p99 %lf worst %lf p99_after_loading %lf "
                        "worst_after_loading %lf cpu_ms %lf cpu_share %lf",
                        name, &s.frames, &s.median, &s.p95, &s.p99, &s.worst, &s.p99After, &s.worstAfter, &s.cpuMs,
                        &s.share) == 10)
            scenes[name] = s;
        else notes += buf;
    }
    int status = pclose(p);
    if (status != 0 || scenes.size() != 3) {
        std::fprintf(stderr, "%sdemo_bench: the gamerun script failed (status %d, %zu scenes)\n", notes.c_str(), status,
                     scenes.size());
        return 1;
    }
    const Scene& empty = scenes["empty"];
    const Scene& bare = scenes["map_ui_no_roles"];
    const Scene& full = scenes["map_ui_30_roles"];
    std::printf("demo map scene, 1136 x 640, software renderer on %s threads, %d frames each (%.0f s in all)\n",
                kRenderThreads, kFrames, run.seconds());
    std::printf("%-34s %6s %6s %6s %7s %7s %7s  %5s %5s   %s\n", "frame time (ms)", "median", "95th", "99th", "worst",
                "99th*", "worst*", "main", "main", "median vs empty");
    std::printf("%-34s %6s %6s %6s %7s %7s %7s  %5s %5s\n", "", "", "", "", "", "loaded", "loaded", "ms", "share");
    row("empty scene (baseline)", empty, empty);
    row("map + UI, no roles (baseline)", bare, empty);
    row("map + UI + 30 roles walking", full, empty);
    std::printf(
        "* once the first screenful is in and 60 frames on; main = the main thread's CPU time per frame\n"
        "  and its share of the wall time\n");
    std::fputs(notes.c_str(), stdout);
    std::printf("30 roles against no roles: median x%.2f, 95th x%.2f\n",
                bare.median > 0 ? full.median / bare.median : 0, bare.p95 > 0 ? full.p95 / bare.p95 : 0);
    const bool medianOk = full.median <= 16.7;
    const bool p99Ok = full.p99After >= 0 && full.p99After <= 2 * full.median;
    std::printf("goal median <= 16.7 ms: %.2f ms %s\n", full.median, medianOk ? "met" : "MISSED");
    std::printf("goal 99th percentile after loading <= 2x median: %.2f ms = %.2fx %s (worst %.2f ms = %.2fx)\n",
                full.p99After, full.median > 0 ? full.p99After / full.median : 0, p99Ok ? "met" : "MISSED",
                full.worstAfter, full.median > 0 ? full.worstAfter / full.median : 0);
    return 0;
}
