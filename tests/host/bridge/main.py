# main: every device service through ESys with the desktop host present, and the host's answers
# arriving through the natives. Checks are collected; the end prints "bridge: done N failures"
# and the callbacks and answers seen. The test (HostBridgeTest) starts a file server and passes
# its address in BRIDGE_BASE, the work folder in BRIDGE_WORK and the photo in BRIDGE_PHOTO.
import os
import time
import zipfile

import EDebug
import EObject
import ESys

failures = []
seen = {}          # callback name -> list of argument tuples
frames = 0
_scene = None
_keys = None


def log(text):
    EDebug.Print("bridge: " + text)


def eq(got, want, what):
    if type(got) is not type(want) or got != want:
        failures.append("%s: got %s, want %s" % (what, ascii(got), ascii(want)))


def check(cond, what):
    if not cond:
        failures.append(what)


def short(args):
    return tuple(a if not isinstance(a, str) or len(a) < 200 else "<%d characters>" % len(a) for a in args)


def record(name):
    def callback(*args):
        seen.setdefault(name, []).append(short(args))
        log("callback %s %s" % (name, ascii(short(args))))
    return callback


class Downloads:
    def OnOne(self, name):
        seen.setdefault("dl_one", []).append(name)

    def OnFailed(self, name):
        seen.setdefault("dl_failed", []).append(name)


class Keys:
    def OnKeyPressed(self, *args):
        seen.setdefault("key", []).append(args)


def SDKResultCallback(text):
    record("sdk_result")(text)


def SDKSwitchUser(text):
    record("sdk_switch")(text)


def on_open_url(url, source):
    record("open_url")(url, source)
    return 7


_downloads = Downloads()
BASE = os.environ.get("BRIDGE_BASE", "")
WORK = os.environ.get("BRIDGE_WORK", "")


def Start():
    global _scene, _keys
    _scene = EObject.CScene()
    director = EObject.CDirector.GetInstance()
    director.RunWithScene(_scene)
    _keys = Keys()
    director.SetKeyPressedTarget(_keys)
    director.SetOpenUrlCallbackTarget(on_open_url)

    # Information from the desktop host and its package.
    eq(ESys.GetAppName(), "Bridge", "GetAppName")
    eq(ESys.GetAppVersion(), "2.5", "GetAppVersion")
    eq(ESys.GetBundleIdentifier(), "com.example.bridge", "GetBundleIdentifier")
    check(ESys.GetPlatform() not in ("", "Android Device"), "GetPlatform names the machine")
    check(ESys.GetSysVersion().startswith("Linux"), "GetSysVersion")
    lang = ESys.GetSysLanguage()
    check(lang in ("zh-Hans", "zh-Hant") or len(lang) == 2, "GetSysLanguage %s" % ascii(lang))
    for name in ("GetAndroidID", "GetDeviceID", "GetIDFV"):
        v = getattr(ESys, name)()
        check(len(v) == 16 and v == getattr(ESys, name)(), "%s is a stable identifier" % name)
    eq(ESys.GetIMSI(), "", "GetIMSI")
    eq(ESys.GetIDFA(), "", "GetIDFA")
    check(ESys.GetAvailableMemory() > 0 and ESys.GetUsedMemory() > 0, "memory")
    eq(ESys.AndroidIsTablet(), 0, "AndroidIsTablet")
    check(ESys.GetNetworkType() in (0, 1, 2), "GetNetworkType")
    check(ESys.IsEnableInternet() in (0, 1), "IsEnableInternet")
    check(abs(ESys.GetTime() - time.time()) < 5, "GetTime is the host's clock")
    check(ESys.GetElapsedTime() > 0, "GetElapsedTime")
    check(len(ESys.GetProcessNames()) > 0, "GetProcessNames")
    eq(ESys.IsAppInstalled("sh"), 1, "IsAppInstalled sh")
    eq(ESys.IsAppInstalled("no-such-program-here"), 0, "IsAppInstalled missing")
    eq(ESys.GetExePath() != "", True, "GetExePath")
    log("GetLocalIP %s" % ascii(ESys.GetLocalIP()))
    w, h = ESys.GetTextSize("abc", "Arial", 20)
    check(w > 0 and h > 0, "GetTextSize measured by the host: %s" % ascii((w, h)))

    # Device actions.
    ESys.SetClipboardString("clip \u4e2d\u6587")
    eq(ESys.GetClipboardString(), "clip \u4e2d\u6587", "clipboard")
    ESys.SetDeviceVolume(0.25)
    eq(ESys.GetDeviceVolume(), 0.25, "volume")
    ESys.ShowAlert("hello from the bridge")
    ESys.OpenUrl("http://127.0.0.1:9/")
    ESys.JumpToApp("com.other", "open")
    ESys.OpenApk(WORK + "game.apk")
    ESys.OpenDeviceSetting(3)
    ESys.EnableIdleSleep(0)

    # The host's own calls first (a key, a URL from another app, the battery, hostile input):
    # this setting number has the desktop host make them before the next frame.
    ESys.OpenDeviceSetting(4242)
    log("Start done")


def placeholder_png():
    import struct, zlib
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + b"\xff\x00\x00\xff" * 2 for _ in range(2))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 6, 0, 0, 0)) +
            chunk(b"tEXt", b"QK!\x00placeholder") + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


_sprite = None


def start_requests():
    global phase
    phase = 2
    seen.clear()
    # Requests answered later through the natives.
    ESys.ShowAlertView("Title", "Message", ("OK", "Cancel", "Later"), record("alert"))
    ESys.GetPhoto(record("photo"), 1, "avatar", width=64.0, height=64.0)
    ESys.GetUniqueIdentifier(record("unique_id"), "a", "b")
    ESys.OpenUrlInApp(BASE + "page.html", closeCallback=record("browser_closed"), backgroundFPS=15)
    # The same name twice, resume asked for: the first transfer breaks off, the second goes on
    # from where it stopped.
    ESys.DownloadByQueue(["dl/a.txt", "dl/missing.txt", "../escape.txt", "cut/dl/b.bin", "slow/4/dl/c.txt",
                          "cutonce/dl/r.bin", "cutonce/dl/r.bin"],
                         _downloads.OnOne, record("dl_all"), _downloads.OnFailed, record("dl_progress"),
                         BASE, 1)

    # A placeholder image: the texture cache asks the host for the real file, which replaces it.
    ESys.SetHeroResPath("ph/hero")
    os.makedirs(os.path.join(WORK, "ph"), exist_ok=True)
    with open(os.path.join(WORK, "ph/hero_x.png"), "wb") as f:
        f.write(placeholder_png())
    global _sprite
    _sprite = EObject.CSprite.CreateWithFile(os.path.join(WORK, "ph/hero_x.png"))

    # Unzip: a good archive in the background, one that climbs out refused.
    good = os.path.join(WORK, "good.zip")
    with zipfile.ZipFile(good, "w") as z:
        z.writestr("pack/one.txt", "one")
        z.writestr("pack/two.txt", "two")
    evil = os.path.join(WORK, "evil.zip")
    with zipfile.ZipFile(evil, "w") as z:
        z.writestr("../evil.txt", "x")
    eq(ESys.UnzipFile(evil, os.path.join(WORK, "unz_evil"), 1), 0, "UnzipFile refuses an escaping entry")
    check(not os.path.exists(os.path.join(WORK, "evil.txt")), "nothing written outside")
    ESys.UnzipFileAsync(good, os.path.join(WORK, "unz"), 1, record("unzip_progress"), record("unzip_done"))

    # The stand-in SDK (mode succeed).
    eq(ESys.SDKInit("cfg"), 1, "SDKInit")
    eq(ESys.SDKIsInvalid(), 0, "SDKIsInvalid")
    check(ESys.SDKLoginResult().startswith("op=login;result=success"), "SDKLoginResult")
    eq(ESys.SDKPay("order-7"), 1, "SDKPay")
    check(ESys.SDKPostInfo("lvl").startswith("op=post;result=success"), "SDKPostInfo")
    eq(ESys.SDKCallCommonFunc("echoSDK", "hi \u4e2d"), "hi \u4e2d", "SDKCallCommonFunc")
    eq(ESys.SDKCallCommonFunc("noSuchSDKFunction", "x"), "", "SDKCallCommonFunc missing")
    ESys.SDKLogCreateRole("role")
    ESys.SDKLogLevelUp("7")
    ESys.SDKLogChargeStatus("paid")
    ESys.SDKLogout()

    # Notifications: one now, one removed before it fires.
    ESys.AddLocalNotification(0, 0, "it is time", tag="now", title="Bridge")
    ESys.AddLocalNotification(600, 0, "never", tag="later")
    ESys.RemoveLocalNotification("later")
    ESys.AddLocalNotification(600, 0, "never either", tag="all")
    log("IsEnableWIFI %d, IsAppRunning %d" % (ESys.IsEnableWIFI(), ESys.IsAppRunning("java")))

    # The mini download.
    eq(ESys.StartMiniDownload(1, BASE + "dl/a.txt", "mini_a.txt", "", 5), 1, "StartMiniDownload")


phase = 1
started_at = 0.0
HOST_CALLS = ("key", "open_url", "sdk_switch")
WANTED = ("alert", "photo", "unique_id", "browser_closed", "dl_all", "unzip_done", "sdk_result", "sdk_switch")


def finish():
    eq(seen.get("alert"), [(1,)], "the alert's click (button 1)")
    photo = os.environ.get("BRIDGE_PHOTO", "")
    eq(seen.get("photo"), [(1, photo, None)], "the photo")
    uid = seen.get("unique_id", [()])
    check(len(uid) == 1 and uid[0][0] == 1 and len(uid[0][1]) == 16, "the unique identifier %s" % ascii(uid))
    eq(seen.get("browser_closed"), [()], "the browser's close")
    eq(seen.get("dl_one"), ["dl/a.txt", "cutonce/dl/r.bin"], "downloaded")
    eq(sorted(seen.get("dl_failed", [])), sorted(["dl/missing.txt", "../escape.txt", "cut/dl/b.bin",
                                                   "slow/4/dl/c.txt", "cutonce/dl/r.bin"]), "failed downloads")
    progress = [p[0] for p in seen.get("dl_progress", [])]
    check(len(progress) == 7 and abs(progress[-1] - 1.0) < 1e-6, "progress %s" % ascii(progress))
    with open(os.path.join(WORK, "cutonce/dl/r.bin"), "rb") as f:
        data = f.read()
    check(data == bytes(range(256)) * 1000, "the resumed file is whole (%d bytes)" % len(data))
    eq(seen.get("dl_all"), [()], "the queue's end")
    eq(seen.get("unzip_done"), [(1, os.path.join(WORK, "unz"))], "unzip done")
    check(len(seen.get("unzip_progress", [])) >= 2, "unzip progress")
    with open(os.path.join(WORK, "unz/pack/two.txt")) as f:
        eq(f.read(), "two", "unzipped file")
    results = [r[0] for r in seen.get("sdk_result", [])]
    check(any(r.startswith("op=login;result=success") for r in results), "SDK login answer %s" % ascii(results))
    check(any(r.startswith("op=pay;result=success;order=order-7") for r in results), "SDK pay answer")
    switches = [r[0] for r in seen.get("sdk_switch", [])]
    check(any(r.startswith("op=switch;result=success") for r in switches), "SDK switch %s" % ascii(switches))
    with open(os.path.join(WORK, "dl/a.txt")) as f:
        eq(f.read(), "alpha\n", "the downloaded file")
    check(not os.path.exists(os.path.join(WORK, "cut/dl/b.bin")), "a cut transfer leaves no file")
    # The calls that end something, last.
    check(ESys.StopMiniDownload() in (0, 1), "StopMiniDownload")
    ESys.RemoveAllLocalNotifications()   # "now" was delivered; "all" is the one pending
    ESys.ClearUniqueIdentifier()
    ESys.SDKExit()
    for f in failures:
        log("FAIL " + f)
    log("done %d failures" % len(failures))


def host_calls():
    switches = [r[0] for r in seen.get("sdk_switch", [])]
    check("op=switch;result=success;user=by-host" in switches, "the host's switch native %s" % ascii(switches))
    keys = seen.get("key", [])
    check(len(keys) == 1 and keys[0][0] == 6, "the back key pressed once (not on release) %s" % ascii(keys))
    # The director's hook hands the URL over without its scheme.
    eq(seen.get("open_url"), [("bridge?x=1", "com.example.source")], "open URL by another app")
    # The hostile calls found the slots empty, or called them with the fallbacks.
    for name in ("alert", "photo", "unique_id", "browser_closed", "dl_one", "dl_failed", "dl_all", "unzip_done"):
        check(name not in seen, "a hostile call reached %s: %s" % (name, ascii(seen.get(name))))
    eq(ESys.GetBatteryLevel(), 0.75, "battery level")
    eq(ESys.GetBatteryState(), 2, "battery state")


def Loop(elapsed):
    global frames, started_at
    frames += 1
    if phase == 1:
        if all(h in seen for h in HOST_CALLS):
            host_calls()
            started_at = elapsed
            start_requests()
        elif elapsed > 30:
            failures.append("the host's own calls never came: %s" % ascii(sorted(seen)))
            finish()
            return 1
        return None
    waiting = [w for w in WANTED if w not in seen]
    if not os.path.exists(os.path.join(WORK, "mini/mini_a.txt")):
        waiting.append("the mini download")
    with open(os.environ.get("BRIDGE_PHOTO", ""), "rb") as f, open(os.path.join(WORK, "ph/hero_x.png"), "rb") as g:
        if f.read() != g.read():
            waiting.append("the placeholder image's real file")
    if not waiting or elapsed - started_at > 40:
        if waiting:
            failures.append("never answered: %s" % ", ".join(waiting))
        finish()
        return 1
    return None


def PurgeEngineVariable():
    global _scene, _keys, _sprite
    _scene = None
    _sprite = None
    _keys = None
