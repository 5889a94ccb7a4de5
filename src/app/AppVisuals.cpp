// The display pieces of the installation and recovery screens. Where the engine cannot make a
// label or a progress display, a plain node takes the same place in the tree, so the screens'
// timing and decisions do not depend on what the renderer offers.
#include "app/AppVisuals.h"

#include "2d/Label.h"
#include "2d/Node.h"
#include "2d/ProgressTimer.h"
#include "2d/Sprite.h"
#include "platform/FileUtils.h"
#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"
#include "renderer/RenderSystem.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

namespace appvisual {

namespace {
constexpr int kBarTag = 0x4241;  // the fill sprite inside a progress bar

engine::Texture2D* textureOf(engine::Node* node) {
    if (!node) return nullptr;
    if (auto* s = dynamic_cast<engine::Sprite*>(node)) return s->getTexture();
    if (auto* l = dynamic_cast<engine::Label*>(node)) return l->getTexture();
    if (auto* p = dynamic_cast<engine::ProgressTimer*>(node)) return textureOf(p->getSprite());
    // A progress bar: its fill sprite.
    if (engine::Node* fill = node->getChildByTag(kBarTag)) return textureOf(fill);
    return nullptr;
}
}  // namespace

engine::Node* CreateImage(const std::string& file) {
    if (!engine::FileUtils::getInstance()->isFileExist(file)) return nullptr;
    return engine::Sprite::create(file);
}

engine::Node* CreateTitle(const std::string& text, const std::string& font, float size) {
    if (engine::Label* l = engine::Label::createWithSystemFont(
            text, font, size, engine::Size::ZERO, engine::TextHAlignment::CENTER, engine::TextVAlignment::CENTER))
        return l;
    engine::Node* n = engine::Node::create();
    n->setName(text);
    return n;
}

void SetTitleText(engine::Node* title, const std::string& text) {
    if (!title) return;
    if (auto* l = dynamic_cast<engine::Label*>(title)) {
        l->setString(text);
        return;
    }
    title->setName(text);
}

void SetTitleOutline(engine::Node* title, unsigned char r, unsigned char g, unsigned char b, int width) {
    if (auto* l = dynamic_cast<engine::Label*>(title)) l->enableOutline(engine::Color4B(r, g, b, 255), width);
}

// A bar that fills from left to right. Where the engine's progress display cannot be made: the
// image as a child anchored at its left edge, scaled horizontally by the percentage.
engine::Node* CreateProgressBar(const std::string& file) {
    engine::Node* fill = CreateImage(file);
    if (!fill) return nullptr;
    if (auto* sprite = dynamic_cast<engine::Sprite*>(fill)) {
        if (engine::ProgressTimer* bar = engine::ProgressTimer::create(sprite)) {
            bar->setType(engine::ProgressTimer::Type::BAR);
            bar->setMidpoint(engine::Vec2(0, 0));
            bar->setBarChangeRate(engine::Vec2(1, 0));
            bar->setPercentage(0);
            return bar;
        }
    }
    engine::Node* bar = engine::Node::create();
    bar->setContentSize(fill->getContentSize());
    bar->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    fill->setAnchorPoint(engine::Vec2(0, 0));
    fill->setPosition(engine::Vec2(0, 0));
    fill->setScaleX(0);
    bar->addChild(fill, 0, kBarTag);
    return bar;
}

void SetProgressPercent(engine::Node* bar, float percent) {
    if (!bar) return;
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    if (auto* p = dynamic_cast<engine::ProgressTimer*>(bar)) {
        p->setPercentage(percent);
        return;
    }
    if (engine::Node* fill = bar->getChildByTag(kBarTag)) fill->setScaleX(percent / 100.0f);
}

void ReleaseRendererResources() {
    if (!engine::Renderer::hasInstance()) return;  // no GL view: nothing was on the GPU
    engine::RenderSystem::onContextRecreated();
}

void RestoreGLDefaults() { engine::RenderSystem::setGLDefaultValues(); }

void ResetRebuildIndex() { engine::VolatileTextureMgr::resetRebuildIndex(); }

bool RebuildStep(int n) { return engine::VolatileTextureMgr::rebuildStep(n); }

int VolatileTextureCount() { return static_cast<int>(engine::VolatileTextureMgr::getTextureCount()); }

void ReloadAllTextures() { engine::VolatileTextureMgr::reloadAllTextures(); }

void RebuildNodeTexture(engine::Node* node) {
    if (engine::Texture2D* t = textureOf(node)) engine::VolatileTextureMgr::reloadTexture(t);
}

void RemoveNodeTexture(engine::Node* node) {
    engine::Texture2D* t = textureOf(node);
    if (t && engine::TextureCache::hasInstance()) engine::TextureCache::getInstance()->removeTexture(t);
}

void RemoveUnusedTextures() {
    if (engine::TextureCache::hasInstance()) engine::TextureCache::getInstance()->removeUnusedTextures();
}

}  // namespace appvisual
