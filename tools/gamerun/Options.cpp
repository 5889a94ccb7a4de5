// Options: gamerun's command line, and the folders a run makes for itself.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Runner.h"

namespace runner {

// Turns the command line into one Options record that the rest of the runner reads through
// options(), and looks after the temporary folders of a run. parseArgs reads the arguments from
// left to right and stops at the first bad one. PATH is stored as typed, and scriptPathFor later
// turns it into a folder that holds Script.pkg, making a temporary one with a link if needed. Each
// temporary folder is remembered when it is made, so that removeTempDirs can delete it at the end.
const char kUsage[] =
    "usage: gamerun [options] [PATH]\n"
    "       gamerun [options] --script FILE.py [ARGS...]\n"
    "\n"
    "Runs the game library without the Java host: the installation screen, then the scripts'\n"
    "init and main from the script pack, one main-loop pass per frame until main.Loop ends the\n"
    "game (exit 0) or the frame limit is reached.\n"
    "\n"
    "PATH   a folder holding Script.pkg (an archive or a folder of sources), a Script.pkg\n"
    "       archive, or a folder of script sources (init.py, main.py, ...). Without PATH the\n"
    "       scripts are where the host keeps them: WORK/Script/Script.pkg (with --assets, the\n"
    "       installer copies the package's Script/Script.pkg there)\n"
    "\n"
    "options:\n"
    "  --frames N     stop after N frames (default: no limit; 0 = no limit)\n"
    "  --expect-end   exit 3 when the frame limit is reached before the game ended\n"
    "  --dt SECONDS   fixed frame delta (default 1/60); 0 = measured time\n"
    "  --realtime     wait for the frame interval between frames (default: as fast as possible)\n"
    "  --work DIR     the app work path (default: a fresh folder under $TMPDIR or /tmp, removed at the end)\n"
    "  --assets DIR   the app package's assets folder (the installer's packaged copy); when\n"
    "                 the installer decides on a copy, gamerun copies it into the work path\n"
    "                 on a background thread and reports the end, as the Java host does\n"
    "  --copy-after-frames N  report the end of the copy at frame N (waiting for it if needed)\n"
    "  --copy-fail    the copy cannot start (the host answers a negative size)\n"
    "  --at N:EVENT   at frame N, before that frame, the host event EVENT: pause, resume,\n"
    "                 restart, memory-warning, lose-context, terminate (keep running) or\n"
    "                 terminate-end. Between pause and resume frames are background frames.\n"
    "                 May be given many times\n"
    "  --at script+N:EVENT  the same, N frames after the script world started (the frame the\n"
    "                 interpreter came up, after the installation screen however long it took)\n"
    "  --watch        PATH is a folder of script sources: a changed .py file restarts the script\n"
    "                 world as ESys.RestartGame does, naming the files reloaded; a file that does\n"
    "                 not compile is reported and the game keeps its scripts until it is fixed\n"
    "  --size WxH     the host's frame size (default 1136x640)\n"
    "  --quiet        no engine log on stderr\n"
    "  --screenshot F write the last drawn frame to the PNG file F at the end\n"
    "  --script FILE  run FILE as __main__ with sys.argv = [FILE, ARGS...] after the interpreter\n"
    "                 booted with all modules and an empty scene runs (no installation screen);\n"
    "                 the process exits with the script's status (SystemExit code; 1 on an\n"
    "                 uncaught exception)\n"
    "  --help         this text\n"
    "\n"
    "Scripts (the game's and --script files) can import the runner's module `gamerun`:\n"
    "  gamerun.frame(n=1)        run n frames; returns how many ran (--script files only)\n"
    "  gamerun.frames()          frames drawn so far\n"
    "  gamerun.elapsed()         the application's accumulated time\n"
    "  gamerun.ended()           True once the director has ended\n"
    "  gamerun.set_dt(s)         fixed frame delta (0 = measured)\n"
    "  gamerun.log()             engine log text since start\n"
    "  gamerun.memory_warning()  the host's low-memory report\n"
    "  gamerun.lose_context()    a lost and re-created GL context (the second nativeInit)\n"
    "  gamerun.screenshot(path)  the last drawn frame as PNG; False without a GL view\n"
    "  gamerun.parse_only(on)    table-made script functions only parse their arguments\n"
    "  gamerun.callbacks()       the script callbacks the library calls (the reference's table)\n"
    "  gamerun.type(name)        a script type by name, set bases too (CAction), or None\n";

namespace {
// Options that are not given keep the defaults of the Options type, since parseArgs writes just
// the fields it meets.
Options s_options;
// Filled by makeTempDir alone, so a work folder named by the user never gets on the list of things
// to delete.
std::vector<std::string> s_tempDirs;  // made by this run; removed when it ends
}  // namespace

// Hands out the record itself, not a copy, so a change made through it is seen by all callers.
Options& options() { return s_options; }

// stat follows symbolic links, so a link to a folder counts as a folder. A missing or unreadable
// path is simply false.
bool isDir(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
// True for regular files, and for links to them; devices, pipes and folders give false.
bool isFile(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Puts the working directory in front of a relative path without tidying it, so "../a" keeps its
// dots. An empty path stays empty and still reads as not given.
std::string absolute(const std::string& p) {
    if (p.empty() || p[0] == '/') return p;
    char cwd[4096];
    // Without a known working directory the path goes back as it came, still relative.
    if (!getcwd(cwd, sizeof cwd)) return p;
    return std::string(cwd) + "/" + p;
}

// Makes a fresh folder such as /tmp/gamerun-scripts-XXXXXX, with the X's replaced by a unique
// ending. Returns "" on failure, which callers have to check, and records nothing in that case.
std::string makeTempDir(const char* what) {
    const char* tmp = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset; otherwise the folder would be made in the
    // root of the file system.
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/gamerun-" + what + "-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable buffer that ends in a
    // zero byte.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return "";
    s_tempDirs.push_back(buf.data());
    return buf.data();
}

// The folders this run made (a symlink inside is removed, not followed).
void removeTempDirs() {
    // The error code keeps remove_all from throwing, so one folder that cannot be deleted does not
    // stop the rest.
    std::error_code ec;
    for (const std::string& d : s_tempDirs) std::filesystem::remove_all(d, ec);
}

// The folder that holds "Script.pkg" for PATH (a link in a fresh folder when PATH is an archive
// of another name or a bare folder of sources). "" when PATH is not usable.
std::string scriptPathFor(const std::string& path) {
    // The path must be absolute because it may become the target of a link, and a relative target
    // would be looked up from the link's own folder.
    std::string p = absolute(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // The simplest case: PATH already holds Script.pkg, as an archive or as a folder, and is used
    // as it is.
    if (isDir(p) && (isFile(p + "/Script.pkg") || isDir(p + "/Script.pkg"))) return p;
    size_t slash = p.rfind('/');
    std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
    // PATH names the pack itself, so its parent is the answer: /game/Script.pkg gives /game.
    if (base == "Script.pkg" && (isFile(p) || isDir(p))) return p.substr(0, slash);
    if (!isFile(p) && !isDir(p)) return "";
    std::string dir = makeTempDir("scripts");
    // For /game/src the result is a temporary folder whose Script.pkg links to /game/src, so edits
    // to the sources are seen without a copy. If the link fails, the folder is already on the list
    // and still gets removed.
    if (dir.empty() || symlink(p.c_str(), (dir + "/Script.pkg").c_str()) != 0) return "";
    return dir;
}

// Returns false after printing a message when an argument is wrong. --help and an option without
// its value end the process right here, with status 0 and 2.
bool parseArgs(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Captures i by reference, so taking a value also moves the main loop past it.
        auto need = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "gamerun: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (a == "--frames") {
            s_options.frames = std::strtol(need("--frames"), nullptr, 10);
        } else if (a == "--expect-end") {
            s_options.expectEnd = true;
        } else if (a == "--dt") {
            s_options.dt = std::strtod(need("--dt"), nullptr);
        } else if (a == "--realtime") {
            s_options.realtime = true;
        } else if (a == "--work") {
            // Made absolute at once, so the folder stays the same even if the working directory
            // changes later.
            s_options.work = absolute(need("--work"));
        } else if (a == "--assets") {
            s_options.assets = absolute(need("--assets"));
        } else if (a == "--size") {
            // Both numbers must be read and be positive: "1136x" yields one number and "0x640" a
            // zero width, and both are refused.
            if (std::sscanf(need("--size"), "%dx%d", &s_options.width, &s_options.height) != 2 ||
                s_options.width <= 0 || s_options.height <= 0) {
                std::fprintf(stderr, "gamerun: --size wants WxH\n");
                return false;
            }
        } else if (a == "--copy-after-frames") {
            s_options.copyAfterFrames = std::strtol(need("--copy-after-frames"), nullptr, 10);
        } else if (a == "--copy-fail") {
            s_options.copyFail = true;
        } else if (a == "--at") {
            // FRAME:EVENT counts from the host's start; script+FRAME:EVENT from the script world's
            std::string v = need("--at");
            // Searching backwards from position 0 can match at the very start and nowhere else,
            // which makes this a prefix test. The prefix is seven characters long, hence the 7
            // below.
            bool fromScript = v.rfind("script+", 0) == 0;
            if (fromScript) v = v.substr(7);
            size_t colon = v.find(':');
            // These names have to match the ones hostEvent in Frames.cpp compares with. It ignores
            // a name it does not know, so a new event must be added in both places.
            static const char* kEvents[] = {"pause",        "resume",    "restart",      "memory-warning",
                                            "lose-context", "terminate", "terminate-end"};
            bool known = false;
            // The first character that is not a digit must be the colon, with at least one digit
            // before it. "12:pause" passes with both positions at 2, while "-3:pause" and ":pause"
            // fail.
            if (colon != std::string::npos && colon > 0 && v.find_first_not_of("0123456789") == colon)
                for (const char* e : kEvents) known = known || v.substr(colon + 1) == e;
            if (!known) {
                std::fprintf(stderr, "gamerun: --at wants FRAME:EVENT or script+FRAME:EVENT (see --help)\n");
                return false;
            }
            // strtol stops at the colon, so "12:pause" becomes frame 12 and event "pause". The
            // order given is kept, and runFrame delivers events of the same frame in that order.
            s_options.events.push_back({std::strtol(v.c_str(), nullptr, 10), fromScript, v.substr(colon + 1)});
        } else if (a == "--screenshot") {
            s_options.screenshot = absolute(need("--screenshot"));
        } else if (a == "--watch") {
            s_options.watch = true;
        } else if (a == "--quiet") {
            s_options.quiet = true;
        } else if (a == "--script") {
            s_options.script = absolute(need("--script"));
            // Everything after FILE belongs to the script, even words like --quiet. The loop uses
            // up the shared index, so the runner's own options must come before --script.
            for (++i; i < argc; ++i) s_options.scriptArgs.push_back(argv[i]);
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "gamerun: unknown option %s (see --help)\n", a.c_str());
            return false;
        } else if (s_options.path.empty()) {
            // Kept as typed, because scriptPathFor makes it absolute itself.
            s_options.path = a;
        } else {
            std::fprintf(stderr, "gamerun: one PATH only\n");
            return false;
        }
    }
    return true;
}

}  // namespace runner
