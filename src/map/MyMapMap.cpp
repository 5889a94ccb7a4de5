// MyMapMap: the tile layer of a map; the interface and its contracts: MyMapMap.h.
//
// [SECTION] streaming
#include "map/MyMapMap.h"

#include <algorithm>

#include "base/Log.h"
#include "map/MyMap.h"
#include "map/MyMapDefine.h"
#include "map/MyMapLog.h"
#include "map/MyMapSceneManager.h"
#include "map/MyMapTile.h"

// Streams the sprites of a tiled map in and out as its visible rectangle moves. A map file is
// parsed into records first, and a game map must be set before a pass can do any work. A pass then
// scores each record per axis, asks the layer manager for textures of tiles near the view and
// drops sprites far from it. Attaching is a separate step that turns a cached texture into a child
// sprite. The records carry the shared state: both codes, the sprite and a load state of 0 (idle),
// 1 (requested) or 2 (attached).
MyMapMap* MyMapMap::create() {
    MyMapMap* m = new MyMapMap();
    m->autorelease();
    return m;
}

bool MyMapMap::_parseData(const char* text, int length, SMapFile& file) {
    return MyMapParseMapData(text, length, file, m_strMapLayName);
}

bool MyMapMap::initWithMapFile(const char* path, engine::Size& outSize) {
    if (!path) return false;
    engine::Data data;
    std::string full;
    if (!MyMapReadFile(path, data, &full)) return false;
    if (data.size() <= 20) {
        engine::log("map file %s: %d bytes is too short", path, static_cast<int>(data.size()));
        return false;
    }
    // The records are replaced: their sprites go first, while the records they point at live.
    unloadLayers();
    // The size test must come first: the parser takes an int, and a larger size would not fit the
    // cast.
    if (data.size() > 0x7FFFFFFF ||
        !_parseData(reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()), m_MapFile)) {
        engine::log("map file %s rejected", path);
        return false;
    }
    m_strMapFilePath = full;
    outSize = engine::Size(static_cast<float>(m_MapFile.m_nWidth), static_cast<float>(m_MapFile.m_nHeight));
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] streaming

MyMapMap::~MyMapMap() {
    // Sprites kept elsewhere must not read the records' codes once the records are gone.
    for (auto& t : m_MapFile.m_vTiles)
        if (t->m_pSprite) static_cast<MyMapTile*>(t->m_pSprite)->setVisibleCodes(nullptr, nullptr);
}

int32_t MyMapMap::horizontalCode(const engine::Rect& view, int index) {
    if (index < 0 || index >= static_cast<int>(m_MapFile.m_vTiles.size())) return 0;
    SMapTile& t = *m_MapFile.m_vTiles[static_cast<size_t>(index)];
    // A finished record answers from its stored code, so neighbours can ask in whatever order the
    // records are walked.
    if (t.m_bHorDone) return t.m_nHorVisible;
    // Marked first: a neighbour chain of a malformed file can then never loop.
    t.m_bHorDone = true;
    // Edges use integer halves around the centre: x 100 and width 100 give 50 to 150, while width
    // 101 gives the same span.
    const int L = t.m_nX - t.m_nWidth / 2, R = t.m_nX + t.m_nWidth / 2;
    const int vl = MyMapTrunc(view.origin.x), vr = MyMapTrunc(view.origin.x + view.size.width);
    int32_t code;
    if (L >= vl && R <= vr) code = kWhollyInside;
    else if (L < vl && vl <= R && R <= vr) code = kVisibleFlag + (R - vl);
    else if (vl <= L && L <= vr && R > vr) code = kVisibleFlag + (vr - L);
    else if (R < vl || L > vr) {
        // Steps one column toward the view. With a view from 100 to 900, a tile spanning 50 to 150
        // gets the flag plus 50. Its left neighbour, ending at 50, copies the plain 50. The tile
        // left of that sees no flag and gets 0, so only one column beside the view can preload.
        const int32_t n = horizontalCode(view, R < vl ? index + 1 : index - 1);
        code = (n & kVisibleFlag) ? (n & 0x0FFFFFFF) : 0;
    } else {
        // Wider than the view (a scaled-up map): it shows across the whole view.
        code = kVisibleFlag + std::max(vr - vl, 256);
    }
    t.m_nHorVisible = code;
    return code;
}

int32_t MyMapMap::verticalCode(const engine::Rect& view, int index) {
    if (index < 0 || index >= static_cast<int>(m_MapFile.m_vTiles.size())) return 0;
    SMapTile& t = *m_MapFile.m_vTiles[static_cast<size_t>(index)];
    if (t.m_bVerDone) return t.m_nVerVisible;
    t.m_bVerDone = true;
    const int B = t.m_nY - t.m_nHeight / 2, T = t.m_nY + t.m_nHeight / 2;
    const int vb = MyMapTrunc(view.origin.y), vt = MyMapTrunc(view.origin.y + view.size.height);
    int32_t code;
    if (B >= vb && T <= vt) code = kWhollyInside;
    else if (B < vb && vb <= T && T <= vt) code = kVisibleFlag + (T - vb);
    else if (vb <= B && B <= vt && T > vt) code = kVisibleFlag + (vt - B);
    else if (T < vb || B > vt) {
        // Rows count from the top: the row above is index - columns, the row below + columns.
        const int next = T < vb ? index - m_MapFile.m_nCols : index + m_MapFile.m_nCols;
        // The row step can leave the grid at the top or bottom row; such a tile has no neighbour
        // to copy and gets 0.
        const int32_t n = (next < 0 || next >= m_MapFile.m_nCellCount) ? 0 : verticalCode(view, next);
        code = (n & kVisibleFlag) ? (n & 0x0FFFFFFF) : 0;
    } else {
        // The floor of 256 keeps this code from falling below kWhollyInside, even for a very small
        // view.
        code = kVisibleFlag + std::max(vt - vb, 256);
    }
    t.m_nVerVisible = code;
    return code;
}

void MyMapMap::_calcTileVisible(const engine::Rect& view, int row, int column) {
    const int i = column + row * m_MapFile.m_nCols;
    horizontalCode(view, i);
    verticalCode(view, i);
}

void MyMapMap::calcLayerVisibleDefault() {
    // Flags are cleared before the map test, so codes from an earlier pass are never taken as
    // current by the next one.
    for (auto& t : m_MapFile.m_vTiles) t->m_bHorDone = t->m_bVerDone = false;
    if (!m_pGameMap) return;
    const engine::Rect view = m_pGameMap->getMapVisibleRect();
    for (auto& t : m_MapFile.m_vTiles) _calcTileVisible(view, t->m_nRow, t->m_nCol);
}

void MyMapMap::dropSprite(SMapTile& t) {
    if (!t.m_pSprite) return;
    // The record's own reference keeps the sprite alive while the parent lets go of it, so the
    // release has to follow the removal.
    if (t.m_pSprite->getParent()) t.m_pSprite->getParent()->removeChild(t.m_pSprite, false);
    t.m_pSprite->release();
    t.m_pSprite = nullptr;
    ++m_nDropped;
}

void MyMapMap::calcTileVisible(const engine::Vec2&) {
    calcLayerVisibleDefault();
    if (!m_pGameMap) return;
    MyMapSceneManager* mgr = MyMapSceneManager::sharedManager();
    const int load = mgr->getLoadScope(), unload = mgr->getUnloadScope();
    MyMapLayerManager* layers = MyMapLayerManager::sharedManager();
    for (auto& rec : m_MapFile.m_vTiles) {
        SMapTile& t = *rec;
        // Both axes must pass. With thresholds of 200 to load and 100 to unload, a code of 150
        // enters neither branch: an attached tile stays and an absent one is not requested.
        if (t.m_nHorVisible >= load && t.m_nVerVisible >= load) {
            // State 1 stops a pending tile from being requested on every pass. A sprite that now
            // hangs under another parent is requested again whatever its state.
            if ((!t.m_pSprite && t.m_nLoadState == 0) || (t.m_pSprite && t.m_pSprite->getParent() != this)) {
                auto it = m_MapFile.m_NameIndex.find(t.m_strName);
                if (it == m_MapFile.m_NameIndex.end()) continue;
                layers->loadLayerAsync(t.m_strName, static_cast<int>(m_pGameMap->createNewId(it->second)));
                t.m_nLoadState = 1;
            }
        } else if ((t.m_nHorVisible < unload || t.m_nVerVisible < unload) && t.m_pSprite) {
            dropSprite(t);
            layers->purgeLayer(t.m_strName, false);
            t.m_nLoadState = 0;
        }
    }
}

MyMapTile* MyMapMap::addTile(const engine::Vec2& position, engine::Texture2D* texture, int z) {
    if (!texture) {
        MYMAP_LOGL(2, "addTile texture is null");
        return nullptr;
    }
    MyMapTile* tile = MyMapTile::create(texture);
    if (!tile) return nullptr;
    tile->setPosition(position);
    addChild(tile, z);
    return tile;
}

void MyMapMap::_addTile(SMapTile* t, const engine::Vec2&) {
    if (!t) return;
    if (t->m_pSprite) {
        if (t->m_pSprite->getParent() == this) {
            t->m_nLoadState = 2;
            return;
        }
        // The sprite was moved to another parent, so it is given up and a new one is built. State
        // 0 lets a later pass request the tile if that fails.
        dropSprite(*t);
        t->m_nLoadState = 0;
    }
    engine::Texture2D* tex = MyMapLayerManager::sharedManager()->getLayer(t->m_strName);
    MyMapTile* tile = addTile(engine::Vec2(static_cast<float>(t->m_nX), static_cast<float>(t->m_nY)), tex, t->m_nZ);
    if (!tile) return;
    // This second reference, besides the parent's, belongs to the record and is given back in
    // dropSprite.
    tile->retain();
    t->m_pSprite = tile;
    // The tile reads the codes through these pointers, so later passes reach it without a call;
    // the record must outlive them or they must be cleared.
    tile->setVisibleCodes(&t->m_nHorVisible, &t->m_nVerVisible);
    t->m_nLoadState = 2;
    ++m_nAttached;
}

void MyMapMap::addTile(const engine::Vec2& position, const std::string& name, SMapTile* record) {
    // A given record wins over the name. The position is not used for placement either way: the
    // record's own coordinates are.
    if (record) {
        _addTile(record, position);
        return;
    }
    auto it = m_MapFile.m_NameIndex.find(name);
    if (it == m_MapFile.m_NameIndex.end() || it->second < 0 ||
        it->second >= static_cast<int32_t>(m_MapFile.m_vTiles.size())) {
        MYMAP_LOGL(2, "addTile(%f,%f) %s failed", position.x, position.y, name.c_str());
        return;
    }
    _addTile(m_MapFile.m_vTiles[static_cast<size_t>(it->second)].get(), position);
}

void MyMapMap::unloadLayer(int index) {
    if (index < 0 || index >= static_cast<int>(m_MapFile.m_vTiles.size())) return;
    SMapTile& t = *m_MapFile.m_vTiles[static_cast<size_t>(index)];
    if (t.m_pSprite) {
        dropSprite(t);
        MyMapLayerManager::sharedManager()->purgeLayer(t.m_strName, false);
    }
    // Reset even without a sprite, so a tile still marked as requested can be requested again.
    t.m_nLoadState = 0;
    t.m_nHorVisible = t.m_nVerVisible = 0;
    t.m_bHorDone = t.m_bVerDone = false;
}

// Only the keys count, not the mapped numbers; an empty map unloads every tile.
void MyMapMap::unloadLayersBut(const std::map<std::string, int>& names) {
    for (size_t i = 0; i < m_MapFile.m_vTiles.size(); ++i)
        if (!names.count(m_MapFile.m_vTiles[i]->m_strName)) unloadLayer(static_cast<int>(i));
}

void MyMapMap::unloadLayers() {
    MyMapLayerManager* layers = MyMapLayerManager::sharedManager();
    for (auto& rec : m_MapFile.m_vTiles) {
        SMapTile& t = *rec;
        if (!t.m_pSprite) continue;
        // Read before the drop, which may free the sprite.
        const bool shown = static_cast<MyMapTile*>(t.m_pSprite)->isVisit();
        dropSprite(t);
        layers->purgeLayer(t.m_strName, !shown);
    }
}
