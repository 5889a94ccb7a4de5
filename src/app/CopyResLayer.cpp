// The installation screen and the version rule.
//
// [SECTION] version files
// [SECTION] the layer: splash, check, copy, progress
#include "app/CopyResLayer.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "2d/ActionInstant.h"
#include "2d/ActionInterval.h"
#include "app/AppVisuals.h"
#include "app/GameApplication.h"
#include "app/RecoverLayer.h"
#include "base/Director.h"
#include "base/Log.h"
#include "hostcalls/HostCalls.h"
#include "platform/FileUtils.h"

using engine::Director;
using engine::FileUtils;
using engine::Vec2;

// Runs the installation screen as a chain of scheduled steps, each of which unschedules itself
// before the next takes over. The first step builds the title and bar and asks for the copy
// decision; a needed copy is then started through the host table and polled until the global flag
// below reports its end. The splash runs beside this on its own timed action, and the scripts
// start from whichever of the two finishes last. The version helpers supply the comparison behind
// the copy decision.
bool g_bCopyAssetCompleted = false;

namespace {
const InstallerHost kJavaHost = {getProjectStringJNI, checkNeedCopyAssetsJNI, copyAssetsToDirJNI, getCopyPercentageJNI};
const InstallerHost* s_installerHost = &kJavaHost;
}  // namespace

// Only the pointer is kept, so the caller's table must outlive its use here.
void SetInstallerHost(const InstallerHost* host) { s_installerHost = host ? host : &kJavaHost; }
const InstallerHost& GetInstallerHost() { return *s_installerHost; }

namespace {
constexpr size_t kMaxLine = 10239;  // the packaged reader's line buffer, less its NUL
constexpr const char* kVersionFile = "Config/update.ini";
constexpr const char* kIdentityFile = "Config/id.ad";

// atoi: leading white space, optional sign, leading digits; 0 without digits. Out-of-range
// numbers saturate instead of being undefined.
int atoiLike(const char* s) {
    // strtol stops at the first character that is not a digit, so "12.7" gives 12 and the dots
    // need no removal. The clamps matter where long is wider than int.
    errno = 0;
    long v = std::strtol(s, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// The key must start the line in exactly this case and have at least one character after it. A
// bare "Version=" does not match, so the callers go on to later lines, and value is left
// untouched.
bool matchVersionLine(const std::string& line, std::string& value) {
    if (line.size() > 8 && line.compare(0, 8, "Version=") == 0) {
        value = line.substr(8);
        return true;
    }
    return false;
}

Vec2 visibleCentre(float dy = 0) {
    Director* d = Director::getInstance();
    Vec2 o = d->getVisibleOrigin();
    engine::Size v = d->getVisibleSize();
    return Vec2(o.x + v.width / 2, o.y + v.height / 2 + dy);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] version files

VersionNumber ParseVersionText(const std::string& text) {
    // A missing part is read from the start of the text again, not taken as 0: "5" gives 5, 5, 5
    // and "1.2" gives 1, 2, 1, so "1.2" counts as newer than "1.2.0". Empty text gives 0, 0, 0.
    // Parts after the third are ignored.
    VersionNumber v;
    const char* s = text.c_str();
    const char* dot1 = std::strchr(s, '.');
    const char* dot2 = dot1 ? std::strchr(dot1 + 1, '.') : nullptr;
    v.major = atoiLike(s);
    v.minor = atoiLike(dot1 ? dot1 + 1 : s);
    v.patch = atoiLike(dot2 ? dot2 + 1 : s);
    return v;
}

// Compares as numbers, the first differing part deciding, so 1.10.0 is newer than 1.9.9. Equal
// versions are not newer.
bool IsVersionNewer(const VersionNumber& p, const VersionNumber& i) {
    if (i.major != p.major) return i.major < p.major;
    if (i.minor != p.minor) return i.minor < p.minor;
    return i.patch < p.patch;
}

std::string VersionFromPackageData(const std::string& data) {
    // Text after a NUL is ignored, as a C string reader would do.
    size_t end = data.find('\0');
    if (end == std::string::npos) end = data.size();
    size_t pos = 0;
    std::string value;
    while (pos < end) {
        size_t stop = data.find_first_of("\r\n", pos);
        if (stop == std::string::npos || stop > end) stop = end;
        // A line longer than the reader's buffer is read as several lines.
        for (size_t p = pos; p < stop; p += kMaxLine) {
            std::string line = data.substr(p, std::min(kMaxLine, stop - p));
            if (matchVersionLine(line, value)) return value;
        }
        // Steps over one separator. In a CR LF pair the LF then yields an empty line, for which
        // the inner loop does nothing.
        pos = stop + 1;
    }
    return "";
}

std::string VersionFromInstalledFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "";
    std::string value;
    // Static keeps 10 KB off the stack, but makes the function unfit for calls from several
    // threads at once.
    static char buf[kMaxLine + 1];
    bool found = false;
    while (!found && std::fgets(buf, sizeof buf, f)) {
        std::string line(buf);
        size_t lf = line.find('\n');
        // fgets keeps the LF, and a CR before it would otherwise end up in the value. Everything
        // from the first CR on is dropped.
        if (lf != std::string::npos) line.erase(lf);
        size_t cr = line.find('\r');
        if (cr != std::string::npos) line.erase(cr);
        found = matchVersionLine(line, value);
    }
    std::fclose(f);
    return found ? value : "";
}

// Rewrites the whole file from memory, with each matching line given the new value. Without a
// matching line, or when the file cannot be opened, nothing is written: the key is never added.
void WriteVersionKey(const std::string& path, std::string& value) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    std::string text;
    bool replaced = false;
    std::string line;
    int c;
    auto takeLine = [&]() {
        size_t cr = line.find('\r');
        if (cr != std::string::npos) line.erase(cr);
        // Lines shorter than two characters, blank ones included, are left out of the rewritten
        // file; the kept ones all end in CR LF.
        if (line.size() >= 2) {
            if (line.size() > 8 && line.compare(0, 8, "Version=") == 0) {
                line = "Version=" + value;
                replaced = true;
            }
            text += line;
            text += "\r\n";
        }
        line.clear();
    };
    bool pending = false;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n') {
            takeLine();
            pending = false;
            continue;
        }
        line.push_back(static_cast<char>(c));
        pending = true;
    }
    // Takes a last line that has no LF.
    if (pending) takeLine();
    std::fclose(f);
    if (!replaced) return;
    // Opened for writing only after the read handle is closed and a replacement is certain,
    // because "wb" empties the file at once.
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the layer

CopyResLayer* CopyResLayer::create() {
    CopyResLayer* layer = new CopyResLayer();
    layer->init();
    // The caller gets no reference of its own and must add the layer to the tree or retain it
    // before the pool drains.
    layer->autorelease();
    return layer;
}

bool CopyResLayer::init() {
    engine::Layer::init();
    m_total = 0;
    m_startPending = false;
    // Stays set until the copy is found unnecessary or has ended; a failed copy leaves it set.
    RecoverLayer::s_bIsCopying = true;
    FileUtils::getInstance()->setReadFromAppPackage(true);

    m_background = appvisual::CreateImage("Default.png");
    if (!m_background) m_background = appvisual::CreateImage("Default.jpg");
    if (m_background) {
        m_background->setAnchorPoint(Vec2(0.5f, 0.5f));
        m_background->setPosition(visibleCentre());
        addChild(m_background);
    } else {
        engine::log("failed to open Default image");
    }

    m_splash = appvisual::CreateImage("Splash.png");
    if (m_splash) {
        m_splash->setAnchorPoint(Vec2(0.5f, 0.5f));
        m_splash->setPosition(visibleCentre());
        addChild(m_splash, 100);
        // The splash stays for about 3 seconds, 1.5 fully visible and 1.5 fading, however soon the
        // copy ends.
        m_splash->runAction(engine::Sequence::create({engine::DelayTime::create(1.5f), engine::FadeOut::create(1.5f),
                                                      engine::CallFunc::create([this] { removeSplash(); })}));
    } else {
        engine::log("failed to open Splash image");
    }

    // An interval of 0 means the next frame, so the checks run after init has returned rather than
    // inside it.
    schedule([this](float dt) { waitCheckCopyStep(dt); }, 0, "waitCheckCopyStep");
    return true;
}

// Any one of three tests asks for a copy: a newer packaged version, differing identity bytes, or
// the host's answer. An older or equal packaged version does not settle the matter; the later
// tests still run.
bool CopyResLayer::CheckNeedCopy() {
    FileUtils* fu = FileUtils::getInstance();
    const std::string& work = fu->getAppWorkPath();
    if (fu->isFileExist(kVersionFile)) {
        engine::Data pd = fu->getDataFromAppPackageOnly(kVersionFile);
        std::string packaged = VersionFromPackageData(std::string(pd.begin(), pd.end()));
        std::string installed = VersionFromInstalledFile(work + kVersionFile);
        // An absent installed version parses as 0.0.0, so a packaged "1.0.0" triggers the copy.
        if ((!packaged.empty() || !installed.empty()) &&
            IsVersionNewer(ParseVersionText(packaged), ParseVersionText(installed))) {
            engine::log("app version is newer, copy Resources...");
            return true;
        }
    }
    // The package's identity file (the file utility reads the package while the switch is on)
    // against the installed one.
    engine::Data packagedId = fu->isFileExistInAppPackage(kIdentityFile) ? fu->getDataFromAppPackageOnly(kIdentityFile)
                                                                         : fu->getDataFromFile(kIdentityFile);
    // Stays empty when the file or the work path is missing, which differs from any packaged
    // identity that has content.
    engine::Data installedId;
    if (!work.empty()) {
        FILE* f = std::fopen((work + kIdentityFile).c_str(), "rb");
        if (f) {
            unsigned char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) installedId.insert(installedId.end(), buf, buf + n);
            std::fclose(f);
        }
    }
    if (packagedId != installedId) return true;
    if (GetInstallerHost().checkNeedCopyAssets()) {
        engine::log("not exist Resources, copy it now...");
        return true;
    }
    return false;
}

void CopyResLayer::waitCheckCopyStep(float) {
    unschedule("waitCheckCopyStep");
    Director* d = Director::getInstance();
    Vec2 o = d->getVisibleOrigin();
    float c = o.x + d->getVisibleSize().width / 2;
    float b = o.y;

    std::string title = GetInstallerHost().projectString(1);
    if (title.empty()) title = "Installing...";
    m_titleText = title;
    m_titleLabel = appvisual::CreateTitle(title, "HKYuanMini", 20);
    m_titleLabel->setPosition(Vec2(c, b + 40));
    addChild(m_titleLabel, 2);

    if (engine::Node* notice = appvisual::CreateImage("NoticeBG.png")) {
        addChild(notice, 1);
        notice->setPosition(Vec2(c, b + 40));
    }
    if (engine::Node* barBg = appvisual::CreateImage("ProgressBar_bg.png")) {
        addChild(barBg, 1);
        barBg->setPosition(Vec2(c, b + 10));
    }
    m_progressBar = appvisual::CreateProgressBar("ProgressBar.png");
    if (m_progressBar) {
        addChild(m_progressBar, 2);
        m_progressBar->setPosition(Vec2(c, b + 11));
    } else {
        engine::log("can not find ProgressBar.png");
    }

    if (CheckNeedCopy()) {
        // The copy starts in a later step, which lets the title and bar get on screen before the
        // host is called.
        schedule([this](float dt) { waitStartCopyStep(dt); }, 0, "waitStartCopyStep");
    } else {
        RecoverLayer::s_bIsCopying = false;
        finishInstallation();
    }
}

void CopyResLayer::waitStartCopyStep(float) {
    unschedule("waitStartCopyStep");
    int32_t bytes = GetInstallerHost().copyAssetsToDir(FileUtils::getInstance()->getAppWorkPath());
    // Ends the application instead of starting scripts on incomplete resources.
    if (bytes < 0) {
        engine::log("install files failed! exit.");
        Director::getInstance()->end();
        return;
    }
    // Bytes to KiB: 5000000 becomes 4882. The progress step uses the same unit for its ratio.
    m_total = bytes >> 10;
    schedule([this](float dt) { copyAssetsUpdate(dt); }, 0.2f, "copyAssetsUpdate");
}

void CopyResLayer::copyAssetsUpdate(float) {
    // Tested before the progress is read. Clearing the flag keeps a later installation from ending
    // on its first poll.
    if (g_bCopyAssetCompleted) {
        g_bCopyAssetCompleted = false;
        unschedule("copyAssetsUpdate");
        RecoverLayer::s_bIsCopying = false;
        finishInstallation();
        return;
    }
    if (m_progressBar) {
        // With 2500000 bytes copied this gives 2441, and against a total of 4882 the bar shows 50
        // percent.
        int32_t copiedKiB = GetInstallerHost().copyProgress() / 1024;
        // A copy smaller than 1 KiB has a total of 0: no division by it.
        setPercent(m_total > 0 ? static_cast<float>(copiedKiB) / static_cast<float>(m_total) * 100 : 0.0f);
    }
}

void CopyResLayer::finishInstallation() {
    // While the splash is up the start is only noted, and removeSplash carries it out.
    if (m_splash) {
        m_startPending = true;
        setTitle("游戏加载中");
        return;
    }
    GameApplication::StartAfterCopy();
}

// Runs at the end of the splash's action. Repeated calls do nothing, since the pointer is cleared
// on the first.
void CopyResLayer::removeSplash() {
    if (!m_splash) return;
    m_splash->removeFromParentAndCleanup(true);
    // The layer holds no reference to the sprite, so the pointer must not outlive the removal;
    // finishInstallation also reads null as "splash over".
    m_splash = nullptr;
    if (m_startPending) {
        // Cleared before the call, so the scripts are started once for each pending request.
        m_startPending = false;
        GameApplication::StartAfterCopy();
    }
}

void CopyResLayer::setTitle(const std::string& text) {
    m_titleText = text;
    appvisual::SetTitleText(m_titleLabel, text);
}

void CopyResLayer::setPercent(float p) {
    // Keeps the value as computed; the limit to 0..100 applies only to what the bar displays.
    m_percent = p;
    appvisual::SetProgressPercent(m_progressBar, p);
}
