// The display pieces of the installation and recovery screens. Where the engine lacks a kind
// (sprites, labels), a plain node takes the same place in the tree, so the screens' timing and
// decisions do not depend on what the renderer offers.
#include "app/AppVisuals.h"

#include "2d/Node.h"
#include "platform/FileUtils.h"

#if __has_include("2d/Sprite.h")
#include "2d/Sprite.h"
#define VISUALS_HAVE_SPRITE 1
#endif
#if __has_include("2d/ProgressTimer.h") && defined(VISUALS_HAVE_SPRITE)
#include "2d/ProgressTimer.h"
#define VISUALS_HAVE_PROGRESS_TIMER 1
#endif
#if __has_include("2d/Label.h")
#include "2d/Label.h"
#define VISUALS_HAVE_LABEL 1
#endif
#if __has_include("renderer/TextureCache.h")
#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"
#include "renderer/RenderSystem.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#define VISUALS_HAVE_TEXTURE_CACHE 1
#endif

namespace appvisual {

namespace {
constexpr int kBarTag = 0x4241;   // the fill sprite inside a progress bar

#ifdef VISUALS_HAVE_TEXTURE_CACHE
engine::Texture2D* textureOf(engine::Node* node) {
    if (!node) return nullptr;
#ifdef VISUALS_HAVE_SPRITE
    if (auto* s = dynamic_cast<engine::Sprite*>(node)) return s->getTexture();
#endif
#ifdef VISUALS_HAVE_LABEL
    if (auto* l = dynamic_cast<engine::Label*>(node)) return l->getTexture();
#endif
#ifdef VISUALS_HAVE_PROGRESS_TIMER
    if (auto* p = dynamic_cast<engine::ProgressTimer*>(node)) return textureOf(p->getSprite());
#endif
    // A progress bar: its fill sprite.
    if (engine::Node* fill = node->getChildByTag(kBarTag)) return textureOf(fill);
    return nullptr;
}
#endif
}  // namespace

engine::Node* CreateImage(const std::string& file) {
#ifdef VISUALS_HAVE_SPRITE
    if (!engine::FileUtils::getInstance()->isFileExist(file)) return nullptr;
    return engine::Sprite::create(file);
#else
    if (!engine::FileUtils::getInstance()->isFileExist(file)) return nullptr;
    return engine::Node::create();
#endif
}

engine::Node* CreateTitle(const std::string& text, const std::string& font, float size) {
#ifdef VISUALS_HAVE_LABEL
    if (engine::Label* l = engine::Label::createWithSystemFont(text, font, size, engine::Size::ZERO,
                                                              engine::TextHAlignment::CENTER,
                                                              engine::TextVAlignment::CENTER))
        return l;
#endif
    engine::Node* n = engine::Node::create();
    n->setName(text);
    return n;
}

void SetTitleText(engine::Node* title, const std::string& text) {
    if (!title) return;
#ifdef VISUALS_HAVE_LABEL
    if (auto* l = dynamic_cast<engine::Label*>(title)) {
        l->setString(text);
        return;
    }
#endif
    title->setName(text);
}

void SetTitleOutline(engine::Node* title, unsigned char r, unsigned char g, unsigned char b, int width) {
#ifdef VISUALS_HAVE_LABEL
    if (auto* l = dynamic_cast<engine::Label*>(title)) l->enableOutline(engine::Color4B(r, g, b, 255), width);
#endif
}

// A bar that fills from left to right. Without the engine's progress display: the image as a
// child anchored at its left edge, scaled horizontally by the percentage.
engine::Node* CreateProgressBar(const std::string& file) {
    engine::Node* fill = CreateImage(file);
    if (!fill) return nullptr;
#ifdef VISUALS_HAVE_PROGRESS_TIMER
    if (auto* sprite = dynamic_cast<engine::Sprite*>(fill)) {
        if (engine::ProgressTimer* bar = engine::ProgressTimer::create(sprite)) {
            bar->setType(engine::ProgressTimer::Type::BAR);
            bar->setMidpoint(engine::Vec2(0, 0));
            bar->setBarChangeRate(engine::Vec2(1, 0));
            bar->setPercentage(0);
            return bar;
        }
    }
#endif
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
#ifdef VISUALS_HAVE_PROGRESS_TIMER
    if (auto* p = dynamic_cast<engine::ProgressTimer*>(bar)) {
        p->setPercentage(percent);
        return;
    }
#endif
    if (engine::Node* fill = bar->getChildByTag(kBarTag)) fill->setScaleX(percent / 100.0f);
}

void ReleaseRendererResources() {
#ifdef VISUALS_HAVE_TEXTURE_CACHE
    if (!engine::Renderer::hasInstance()) return;   // no GL view: nothing was on the GPU
    engine::RenderSystem::onContextRecreated();
#endif
}

void RestoreGLDefaults() {
#ifdef VISUALS_HAVE_TEXTURE_CACHE
    engine::RenderSystem::setGLDefaultValues();
#endif
}

void ResetRebuildIndex() {
#ifdef VISUALS_HAVE_TEXTURE_CACHE
    engine::VolatileTextureMgr::resetRebuildIndex();
#endif
}

bool RebuildStep(int n) {
#ifdef VISUALS_HAVE_TEXTURE_CACHE
    return engine::VolatileTextureMgr::rebuildStep(n);
#else
    return true;
#endif
}

int VolatileTextureCount() {
#ifdef VISUALS_HAVE_TEXTURE_CACHE
    return static_cast<int>(engine::VolatileTextureMgr::getTextureCount());
#else
    return 0;
#endif
}

void ReloadAllTextures() {
#ifdef VISUALS_HAVE_TEXTURE_CACHE
    engine::VolatileTextureMgr::reloadAllTextures();
#endif
}

void RebuildNodeTexture(engine::Node* node) {
#ifdef VISUALS_HAVE_TEXTURE_CACHE
    if (engine::Texture2D* t = textureOf(node)) engine::VolatileTextureMgr::reloadTexture(t);
#endif
}

void RemoveNodeTexture(engine::Node* node) {
#ifdef VISUALS_HAVE_TEXTURE_CACHE
    engine::Texture2D* t = textureOf(node);
    if (t && engine::TextureCache::hasInstance()) engine::TextureCache::getInstance()->removeTexture(t);
#endif
}

void RemoveUnusedTextures() {
#ifdef VISUALS_HAVE_TEXTURE_CACHE
    if (engine::TextureCache::hasInstance()) engine::TextureCache::getInstance()->removeUnusedTextures();
#endif
}

}  // namespace appvisual
