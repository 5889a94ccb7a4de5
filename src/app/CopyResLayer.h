// CopyResLayer: the installation screen. Shows the launch image and the splash, decides whether
// the packaged resources must be copied into the app work path ("Config/update.ini" version rule,
// "Config/id.ad" identity, the host's own answer), lets the host copy them while a progress bar
// runs, and starts the scripts once both the copy and the splash are over.
#pragma once
#include <cstdint>
#include <string>

#include "2d/Scene.h"

namespace engine {
class Sprite;
class ProgressTimer;
class Label;
}  // namespace engine

struct VersionNumber {
    int major = 0, minor = 0, patch = 0;
};

// Splits a dotted version text the way the installer always has (see CopyResLayer.cpp).
VersionNumber ParseVersionText(const std::string& text);
// True when the packaged version P is newer than the installed version I.
bool IsVersionNewer(const VersionNumber& packaged, const VersionNumber& installed);
// The "Version=" value of a version file's text; lines split at CR and LF.
std::string VersionFromPackageData(const std::string& data);
// The "Version=" value of an installed version file read from disk ("" when it cannot be opened).
std::string VersionFromInstalledFile(const std::string& path);

// Set on the main thread when the host reports the end of the copy; the progress step clears it.
extern bool g_bCopyAssetCompleted;

// The host's answers the installer relies on. By default they are the Java host's
// (hostcalls/HostCalls.h); a runner without the Java host installs its own.
struct InstallerHost {
    std::string (*projectString)(int index);  // "" -> the built-in default
    bool (*checkNeedCopyAssets)();
    int32_t (*copyAssetsToDir)(const std::string& workPath);  // total bytes; negative: failed
    int32_t (*copyProgress)();                                // bytes copied so far
};
void SetInstallerHost(const InstallerHost* host);  // null: the Java host again
const InstallerHost& GetInstallerHost();

class CopyResLayer : public engine::Layer {
public:
    static CopyResLayer* create();
    bool init() override;

    void waitCheckCopyStep(float dt);
    void waitStartCopyStep(float dt);
    void copyAssetsUpdate(float dt);
    void removeSplash();

    // Whether the check step decided on a copy (for tests and the log).
    static bool CheckNeedCopy();

    int getTotalKiB() const { return m_total; }
    bool isStartPending() const { return m_startPending; }
    bool hasSplash() const { return m_splash != nullptr; }
    engine::Node* getTitleLabel() const { return m_titleLabel; }
    engine::Node* getProgressBar() const { return m_progressBar; }
    float getProgressPercent() const { return m_percent; }
    const std::string& getTitleText() const { return m_titleText; }

private:
    void finishInstallation();
    void setTitle(const std::string& text);
    void setPercent(float p);

    engine::Node* m_progressBar = nullptr;  // bar-type progress display, or null
    engine::Node* m_background = nullptr;   // the launch image, or null
    engine::Node* m_splash = nullptr;       // the splash, or null once removed
    engine::Node* m_titleLabel = nullptr;   // the installation title
    std::string m_titleText;
    float m_percent = 0;
    int m_total = 0;              // copy size in KiB
    bool m_startPending = false;  // start the scripts when the splash goes
};
