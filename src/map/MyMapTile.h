// MyMapTile and MyMapLayerManager: the ground tiles' sprites and the shared tile-texture cache.
//
// A MyMapTile is the sprite of one tile record while it is shown. It points at the record's two
// visibility codes and draws nothing while either axis shows 255 pixels or fewer (the tiles
// just outside the view stay attached, undrawn, so small moves do not reload them).
//
// MyMapLayerManager keeps one reference to every tile texture in use, by tile name, and ties
// asynchronous loads back to tiles with layer ids (map id x 256 + tile index, see MyMap): a
// texture that arrives for a map that is no longer the game map finds no name and is dropped.
// Decoding happens on the texture cache's loader thread; every completion here runs on the main
// thread. All loads run at asynchronous priority 10.
//
// A tile image that does not exist is logged once ("map tile image missing: <path>") and not
// requested again for that map; one that exists but fails to decode is retried a few times.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>

#include "2d/Sprite.h"

class MyMap;

class MyMapTile : public engine::Sprite {
public:
    static MyMapTile* create(engine::Texture2D* texture);  // autoreleased; null without texture

    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override;
    // Both codes known and both at least 256: the tile shows on both axes.
    bool isVisit() const;
    void setVisibleCodes(const int32_t* hor, const int32_t* ver) {
        m_pHorVisible = hor;
        m_pVerVisible = ver;
    }
    uint32_t getSerial() const { return m_nSerial; }

    static uint32_t s_nTargetId;  // next serial number

protected:
    MyMapTile();
    ~MyMapTile() override;

private:
    const int32_t* m_pHorVisible = nullptr;
    const int32_t* m_pVerVisible = nullptr;
    uint32_t m_nSerial = 0;
};

class MyMapLayerManager : public engine::Ref {
public:
    static MyMapLayerManager* sharedManager();
    static bool hasInstance();

    void setGameMap(MyMap* map);  // not retained
    MyMap* getGameMap() const { return m_pGameMap; }

    engine::Texture2D* getLayer(const std::string& name) const;
    // First screenful: asynchronous load with onLayerLoaded as completion.
    void loadLayer(const std::string& name, uint32_t id);
    // Streaming: a cached texture answers at once, otherwise an asynchronous load.
    void loadLayerAsync(const std::string& name, int id);
    // Loads on the calling thread (tools); the result is cached with one reference.
    engine::Texture2D* loadLayerSync(const std::string& name);
    void onLayerLoaded(engine::Texture2D* texture, int id);
    void onLayerLoadedAsync(engine::Texture2D* texture, int id);
    void purgeLayer(const std::string& name, bool removeFromEngineCache);
    void purgeLayers(bool removeFromEngineCache);
    void destroy();

    size_t getLayerCount() const { return m_Layers.size(); }
    // Asynchronous loads asked for so far (a streaming statistic for tools and benchmarks).
    uint64_t getRequestCount() const { return m_nRequests; }

private:
    MyMapLayerManager() = default;
    ~MyMapLayerManager() override;
    void queueLoad(const std::string& name, uint32_t id, bool firstScreenful);
    void cache(const std::string& name, engine::Texture2D* texture);
    // False (and the miss logged once) when the tile image does not exist.
    bool noteFailure(const std::string& name, uint32_t id);

    MyMap* m_pGameMap = nullptr;
    std::unordered_map<std::string, engine::Texture2D*> m_Layers;  // one reference each
    std::set<std::string> m_Missing;                               // logged, not retried
    std::unordered_map<uint32_t, int> m_Retries;                   // first-screenful retries by id
    uint64_t m_nRequests = 0;
};
