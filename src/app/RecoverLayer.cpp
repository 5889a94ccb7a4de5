// The texture-recovery screen: 12 textures per frame behind a screen with the installer's look.
#include "app/RecoverLayer.h"

#include "app/AppVisuals.h"
#include "app/CopyResLayer.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/Log.h"
#include "hostcalls/HostCalls.h"
#include "platform/FileUtils.h"

using engine::Director;
using engine::FileUtils;
using engine::Vec2;

bool RecoverLayer::s_bIsCopying = false;
RecoverLayer* RecoverLayer::s_RecoverLayer = nullptr;

namespace {
// Sets the balance between a short recovery and short frames: a larger number finishes sooner but
// makes each frame longer.
constexpr int kTexturesPerFrame = 12;
}

RecoverLayer* RecoverLayer::create() {
    RecoverLayer* layer = new RecoverLayer();
    // init already publishes the layer in s_RecoverLayer and starts the rebuild, so the caller
    // must add the autoreleased layer to a scene at once.
    layer->init();
    layer->autorelease();
    return layer;
}

RecoverLayer::~RecoverLayer() {
    // A finished recovery has cleared the pointer already, and a newer layer may hold it by now,
    // so only the current layer may reset the shared state.
    if (s_RecoverLayer == this) {
        s_RecoverLayer = nullptr;
        if (Director::hasInstance() && Director::getInstance()->getTextureRecoveryScreen() == this)
            Director::getInstance()->setTextureRecoveryScreen(nullptr);
    }
}

bool RecoverLayer::init() {
    engine::Layer::init();
    m_recovering = true;
    m_rebuilt = 0;
    m_progressBar = m_barBackground = m_background = m_titleLabel = nullptr;
    s_RecoverLayer = this;
    Director* d = Director::getInstance();
    d->setTextureRecoveryScreen(this);

    // Kept so that processRecover can put the switch back as it was when the last texture is done.
    m_savedDisplayStats = d->isDisplayStats();
    d->setDisplayStats(false);
    engine::log("start recover scene");
    FileUtils* fu = FileUtils::getInstance();
    // The screen's images are read from the package while the nodes are built; the flag goes back
    // to false below.
    fu->setReadFromAppPackage(true);

    // Without a running scene no nodes are made and the four pointers stay null, but the rebuild
    // still starts.
    if (d->getRunningScene()) {
        Vec2 o = d->getVisibleOrigin();
        engine::Size v = d->getVisibleSize();
        float c = o.x + v.width / 2;

        m_background = appvisual::CreateImage("Default.png");
        if (!m_background) m_background = appvisual::CreateImage("Default.jpg");
        if (m_background) {
            m_background->setAnchorPoint(Vec2(0.5f, 0.5f));
            m_background->setPosition(Vec2(c, o.y + v.height / 2));
            addChild(m_background);
        } else {
            engine::log("failed to open Default image");
        }

        std::string title = GetInstallerHost().projectString(2);
        if (title.empty()) title = "Recovering...";
        m_titleLabel = appvisual::CreateTitle(title, "Arial", 30);
        appvisual::SetTitleOutline(m_titleLabel, 0, 0, 180, 3);
        m_titleLabel->setPosition(Vec2(c - 300, o.y + 90));
        addChild(m_titleLabel, 1);

        m_barBackground = appvisual::CreateImage("ProgressBar_bg.png");
        if (m_barBackground) {
            addChild(m_barBackground, 1);
            m_barBackground->setPosition(Vec2(c, o.y + 36));
        }
        m_progressBar = appvisual::CreateProgressBar("ProgressBar.png");
        if (m_progressBar) {
            addChild(m_progressBar, 2);
            m_progressBar->setPosition(Vec2(c, o.y + 36));
        } else {
            engine::log("ERROR:no exist ProgressBar.png");
        }
    }

    fu->setReadFromAppPackage(false);
    engine::log("recover UI done");
    // Runs after the nodes exist, because it rebuilds their textures ahead of the others.
    restartRecover();
    return true;
}

void RecoverLayer::restartRecover() {
    engine::log("Start Recover");
    appvisual::ResetRebuildIndex();
    FileUtils* fu = FileUtils::getInstance();
    fu->setReadFromAppPackage(true);
    // The screen's own textures first, so that the screen itself shows.
    appvisual::RebuildNodeTexture(m_background);
    appvisual::RebuildNodeTexture(m_titleLabel);
    appvisual::RebuildNodeTexture(m_barBackground);
    appvisual::RebuildNodeTexture(m_progressBar);
    fu->setReadFromAppPackage(false);
    m_rebuilt = 0;
    int n = appvisual::VolatileTextureCount();
    // At least 1, so that the percentage in processRecover never divides by zero.
    m_total = n > 0 ? n : 1;
}

void RecoverLayer::processRecover(float) {
    if (!m_recovering) return;
    if (!appvisual::RebuildStep(kTexturesPerFrame)) {
        // Progress moves in whole steps: with 30 textures, 12 shows 40 percent and 24 shows 80;
        // the step that finishes skips this branch.
        m_rebuilt += kTexturesPerFrame;
        setPercent(static_cast<float>(m_rebuilt) * 100.0f / static_cast<float>(m_total));
        return;
    }
    // Cleared first, so a further call returns at once and the closing steps run a single time.
    m_recovering = false;
    Director* d = Director::getInstance();
    d->getEventDispatcher()->dispatchCustomEvent(engine::kEventTexturesRecovered);
    d->setDisplayStats(m_savedDisplayStats);
    appvisual::RemoveNodeTexture(m_background);
    appvisual::RemoveNodeTexture(m_barBackground);
    appvisual::RemoveNodeTexture(m_progressBar);
    if (d->getTextureRecoveryScreen() == this) d->setTextureRecoveryScreen(nullptr);
    // Shared pointers are cleared before popScene, which may release the scene and this layer with
    // it; no member may be used after that call.
    s_RecoverLayer = nullptr;
    d->popScene();
}

void RecoverLayer::setPercent(float p) {
    m_percent = p;
    appvisual::SetProgressPercent(m_progressBar, p);
}

void StartRecoverScene() {
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(RecoverLayer::create(), 1000);
    // Pushing keeps the game's scene on the stack, so the popScene in processRecover brings it
    // back.
    Director::getInstance()->pushScene(scene);
}
