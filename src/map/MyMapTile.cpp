// MyMapTile: the implementation of MyMapTile.h, in sections:
//
// [SECTION] tile sprite
// [SECTION] texture cache
// [SECTION] completions

#include "map/MyMapTile.h"

#include "base/Director.h"
#include "base/Log.h"
#include "map/MyMap.h"
#include "map/MyMapLog.h"
#include "map/MyMapSceneManager.h"
#include "platform/FileUtils.h"
#include "renderer/TextureCache.h"

namespace {
constexpr int kTilePriority = 10;
constexpr int kTileTextureKind = 8;
constexpr int kFirstScreenfulRetries = 3;  // for an image that exists but does not decode
MyMapLayerManager* s_layerManager = nullptr;

std::string fileNamePart(const std::string& name) {
    size_t p = name.find_last_of("/\\");
    return p == std::string::npos ? name : name.substr(p + 1);
}
// The folder and the name are joined as they stand, so the tile folder has to end with a
// separator, as the default "Assets/map/tiles/" does.
std::string tilePath(const std::string& name) { return MyMapSceneManager::sharedManager()->getMapTilePath() + name; }
}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] tile sprite

uint32_t MyMapTile::s_nTargetId = 0;

MyMapTile::MyMapTile() : m_nSerial(s_nTargetId++) {}
MyMapTile::~MyMapTile() { m_pHorVisible = m_pVerVisible = nullptr; }

MyMapTile* MyMapTile::create(engine::Texture2D* texture) {
    if (!texture) return nullptr;
    auto* t = new MyMapTile();
    if (!t->initWithTexture(texture)) {
        delete t;
        return nullptr;
    }
    t->setGlobalZOrder(-8);
    texture->setTextureKind(kTileTextureKind);
    t->autorelease();
    return t;
}

// A null code does not hide the tile here, while isVisit() needs both. With codes 300 and 200 the
// tile is skipped; with 300 and null it is drawn, yet isVisit() is false.
void MyMapTile::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) {
    if ((m_pHorVisible && *m_pHorVisible <= 255) || (m_pVerVisible && *m_pVerVisible <= 255)) return;
    Sprite::visit(renderer, parentTransform, parentFlags);
}

bool MyMapTile::isVisit() const {
    return m_pHorVisible && m_pVerVisible && *m_pHorVisible >= 256 && *m_pVerVisible >= 256;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] texture cache

MyMapLayerManager* MyMapLayerManager::sharedManager() {
    if (!s_layerManager) s_layerManager = new MyMapLayerManager();  // lives for the process
    return s_layerManager;
}

bool MyMapLayerManager::hasInstance() { return s_layerManager != nullptr; }

MyMapLayerManager::~MyMapLayerManager() {
    // destroy() leaves the textures alone once the Director is gone, so the loop after it gives
    // back the references still held.
    destroy();
    for (auto& kv : m_Layers) engine::safeRelease(kv.second);
    m_Layers.clear();
}

// A new map starts with no missing names and no used-up retries; setting the same map again keeps
// both lists, so its missing images are not logged a second time.
void MyMapLayerManager::setGameMap(MyMap* map) {
    if (map == m_pGameMap) return;
    m_pGameMap = map;
    m_Missing.clear();
    m_Retries.clear();
}

engine::Texture2D* MyMapLayerManager::getLayer(const std::string& name) const {
    auto it = m_Layers.find(name);
    return it == m_Layers.end() ? nullptr : it->second;
}

// The completion carries the id, not the name: the name is looked up in the map current at that
// time, which lets a late texture for a map already left be dropped. Repeated loads count as
// requests too.
void MyMapLayerManager::queueLoad(const std::string& name, uint32_t id, bool firstScreenful) {
    engine::TextureCache* tc = engine::TextureCache::getInstance();
    // The priority is a default of the shared texture cache, so it is changed only around this one
    // request and put back; otherwise later loads by others would inherit it.
    const int saved = tc->getDefaultAsyncPriority();
    tc->setDefaultAsyncPriority(kTilePriority);
    ++m_nRequests;
    if (firstScreenful)
        tc->addImageAsync(tilePath(name), [this, id](engine::Texture2D* t) { onLayerLoaded(t, static_cast<int>(id)); });
    else
        tc->addImageAsync(tilePath(name),
                          [this, id](engine::Texture2D* t) { onLayerLoadedAsync(t, static_cast<int>(id)); });
    tc->setDefaultAsyncPriority(saved);
}

void MyMapLayerManager::loadLayer(const std::string& name, uint32_t id) { queueLoad(name, id, true); }

void MyMapLayerManager::loadLayerAsync(const std::string& name, int id) {
    auto it = m_Layers.find(name);
    if (it != m_Layers.end()) {
        if (it->second) {
            onLayerLoadedAsync(it->second, id);
            return;
        }
        m_Layers.erase(it);
    }
    queueLoad(name, static_cast<uint32_t>(id), false);
}

engine::Texture2D* MyMapLayerManager::loadLayerSync(const std::string& name) {
    if (engine::Texture2D* t = getLayer(name)) return t;
    MYMAP_LOGL(1, "sync load tile: %s", fileNamePart(name).c_str());
    engine::Texture2D* t = engine::TextureCache::getInstance()->addImage(tilePath(name));
    if (t) cache(name, t);
    return t;
}

// At most one reference is held per name: when two loads of one image finish, the second finds the
// entry and takes none, so the single release in purgeLayer() balances it.
void MyMapLayerManager::cache(const std::string& name, engine::Texture2D* texture) {
    if (m_Layers.count(name)) return;
    texture->retain();
    m_Layers[name] = texture;
}

// The count is tested before the release, so 2 means this cache and the engine cache. One more
// holder, such as a sprite still showing the texture, makes it 3, and the texture then stays in
// the engine cache.
void MyMapLayerManager::purgeLayer(const std::string& name, bool removeFromEngineCache) {
    auto it = m_Layers.find(name);
    if (it == m_Layers.end()) return;
    engine::Texture2D* t = it->second;
    m_Layers.erase(it);
    if (!t) return;
    // Only the engine cache's own reference left: nothing else shows the texture.
    const bool drop = removeFromEngineCache && t->getReferenceCount() == 2 && engine::Director::hasInstance();
    t->release();
    if (drop && engine::TextureCache::hasInstance()) engine::TextureCache::getInstance()->removeTexture(t);
}

void MyMapLayerManager::purgeLayers(bool removeFromEngineCache) {
    // The names are copied first because purgeLayer() erases from m_Layers, which would invalidate
    // both the iterator and a key passed by reference.
    std::vector<std::string> names;
    names.reserve(m_Layers.size());
    for (auto& kv : m_Layers) names.push_back(kv.first);
    for (auto& n : names) purgeLayer(n, removeFromEngineCache);
    m_Layers.clear();
}

void MyMapLayerManager::destroy() {
    // Without a game map, completions still on their way return early, so they cannot refill the
    // cache being emptied.
    setGameMap(nullptr);
    if (engine::Director::hasInstance()) purgeLayers(false);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] completions

bool MyMapLayerManager::noteFailure(const std::string& name, uint32_t id) {
    if (m_Missing.count(name)) return false;
    if (!engine::FileUtils::getInstance()->isFileExist(tilePath(name))) {
        m_Missing.insert(name);
        engine::log("map tile image missing: %s", tilePath(name).c_str());
        return false;
    }
    // Retries count per tile id. Failures one to three return true and load again; the fourth
    // makes the count 4, above 3, and the name joins m_Missing, which stops retries for other
    // tiles using that image as well.
    if (++m_Retries[id] > kFirstScreenfulRetries) {
        m_Missing.insert(name);
        engine::log("map tile image cannot be decoded: %s", tilePath(name).c_str());
        return false;
    }
    return true;
}

void MyMapLayerManager::onLayerLoaded(engine::Texture2D* texture, int id) {
    if (!texture) {
        MYMAP_LOGL(2, "OnLayerLoaded texture is null(%d)", id);
        if (!m_pGameMap) return;
        const std::string name = m_pGameMap->getLayerNameById(static_cast<uint32_t>(id));
        if (!name.empty() && noteFailure(name, static_cast<uint32_t>(id)))
            queueLoad(name, static_cast<uint32_t>(id), true);
        return;
    }
    texture->setAntiAliasTexParameters();
    if (!m_pGameMap) return;
    const std::string name = m_pGameMap->getLayerNameById(static_cast<uint32_t>(id));
    if (name.empty()) {
        MYMAP_LOGL(2, "onLayerLoaded name is empty(%d)", id);
        return;
    }
    cache(name, texture);
    m_pGameMap->onLayerLoading(this, static_cast<uint32_t>(id), 1.0f, nullptr);
}

// A failed streaming load is not queued again here. Only a file that does not exist is recorded,
// so an undecodable one stays out of m_Missing.
void MyMapLayerManager::onLayerLoadedAsync(engine::Texture2D* texture, int id) {
    if (!texture) {
        MYMAP_LOGL(2, "OnLayerLoaded async texture is null(%d)", id);
        if (m_pGameMap) {
            const std::string name = m_pGameMap->getLayerNameById(static_cast<uint32_t>(id));
            if (!name.empty() && !m_Missing.count(name) &&
                !engine::FileUtils::getInstance()->isFileExist(tilePath(name))) {
                m_Missing.insert(name);
                engine::log("map tile image missing: %s", tilePath(name).c_str());
            }
        }
        return;
    }
    texture->setAntiAliasTexParameters();
    if (!m_pGameMap) return;
    const std::string name = m_pGameMap->getLayerNameById(static_cast<uint32_t>(id));
    if (name.empty()) {
        MYMAP_LOGL(2, "onLayerLoadedAsync name is empty(%d)", id);
        return;
    }
    cache(name, texture);
    // The texture is cached before this, so it is kept even when the map has no layer to take the
    // tile.
    if (MyMapMap* layer = m_pGameMap->getMapLayer()) layer->addTile(engine::Vec2(), name, nullptr);
}
