# The text-input and service types end to end through the desktop Java host: the host taps the
# field, types into its text box and presses return at scheduled frames; then the script shares
# through the host's share plug-in, makes an HTTP request to a local server and plays a movie,
# and last moves the focus from the field straight to a second one.
# The test checks the exit status and the script's log of every event.
import os
import shutil
import subprocess
import sys
import tempfile

java, jar, lib, sample, scriptpkg, standin, movie = sys.argv[1:8]
root = tempfile.mkdtemp(prefix="textinput_")
server = subprocess.Popen(["/usr/bin/python3", standin], stdout=subprocess.PIPE)
port = int(server.stdout.readline().split()[1])
try:
    package = os.path.join(root, "package")
    shutil.copytree(sample, package)
    os.makedirs(os.path.join(package, "assets", "Script"))
    shutil.copy(scriptpkg, os.path.join(package, "assets", "Script", "Script.pkg"))
    for image in ("Default.png", "Splash.png"):   # no splash: the scripts start at once
        os.remove(os.path.join(package, "assets", image))
    shared = os.path.join(root, "shared.txt")
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy", LIBGAME_SHARE_FILE=shared,
               TEST_HTTP_URL="http://127.0.0.1:%d/ok" % port, TEST_MOVIE=movie)
    # A sanitized library: java gets the runtime and the VM's options (tests/CMakeLists.txt).
    for name in ("LD_PRELOAD", "ASAN_OPTIONS"):
        if os.environ.get("LIBGAME_JAVA_" + name):
            env[name] = os.environ["LIBGAME_JAVA_" + name]
    # The field is at (100, 300) .. (400, 340) in a 1136 x 640 design: window y = 640 - y.
    events = ["script+60:tap=250,320", "script+62:type=勇者", "script+63:type=x", "script+64:type=Abcdefgh",
              "script+66:backspace", "script+68:return"]
    cmd = [java, "-Xcheck:jni", "-cp", jar, "com.game.Launcher", "--lib", lib, "--package", package,
           "--work", os.path.join(root, "work"), "--max-frames", "600"]
    for e in events:
        cmd += ["--at", e]
    run = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    out = run.stdout.decode("utf-8", "replace")
    failures = []
    if run.returncode != 0:
        failures.append("exit status %d" % run.returncode)
    expected = [
        "edit-test: ready",
        "Host: edit box opened at",
        "edit-test: attach",
        "edit-test: insert 勇者 at 0 count 2",
        "edit-test: insert x at 2 count 1",
        "Host: the edit field refused \"x\"",
        # 6 bytes of Chinese leave 6 of the limit's 12: the host cuts the typed text to fit.
        "edit-test: insert Abcdef at 2 count 6",
        "Host: edit box closed by the return key",
        "edit-test: return",
        "edit-test: detach 1 text=勇者Abcde cursor=11",
        "share-test: plug-in True",
        "share-test: result 1 Share info error",
        "PluginShare: The Share info is empty!",
        "PluginShare: nativeOnShareResult(), Get plugin name : ShareDesktop",
        "share-test: result 0 shared",
        "PluginShare: Share result is : 0(shared)",
        "Engine: GET request completed",
        "http-test: GET request ok 1 body hello 中文",
        "video-test: playing",
        "video-test: event 0",
        # Focus moved by the script from one field straight to the other: the host reports the
        # second attach too.
        "edit-test: attach",
        "edit-test: detach 0",
        "Host: edit box opened at",
        "edit-test: other attach labels visible [False]",
    ]
    at = 0
    for line in expected:
        i = out.find(line, at)
        if i < 0:
            failures.append("missing (in order): " + line)
        else:
            at = i + len(line)
    try:
        with open(shared, encoding="utf-8") as fh:
            content = fh.read()
    except OSError:
        content = ""
    if content != "text=我是勇者Abcde\ntitle=勇者\n\n":
        failures.append("shared file holds %r" % content)
    if "WARNING" in out and "JNI" in out:
        failures.append("JNI warnings")
    if failures:
        print(out)
        for f in failures:
            print("FAIL " + f)
        sys.exit(1)
    print("through the host: all checks passed")
finally:
    server.kill()
    server.wait()
    shutil.rmtree(root, ignore_errors=True)
