// MyMapMap: the tile layer of a map. Holds the parsed .map file (the tile records in row order)
// and the tile sprites (MyMapTile) of the tiles being shown, as its children.
//
// Streaming: each pass computes every record's two visibility codes against the map's visible
// rectangle, then walks the records once: a tile that shows at least the load threshold on both
// axes (every tile inside the view, and a neighbour of one that shows that many pixels) is
// requested; a shown tile with either code below the unload threshold is dropped. Codes are
// computed at most once per pass (done flags); a tile beside the view copies the pixel count of
// its neighbour toward the view, so the band between the two thresholds keeps small
// back-and-forth moves from reloading tiles.
//
// Visibility code per axis: 0x10000000 + visible pixels for a tile in the view (0x10000100 when
// wholly inside, and the view's size for a tile larger than the view), the neighbour's pixel
// count without the flag for a tile next to the view, 0 otherwise.
//
// [SECTION] streaming
#pragma once
#include <map>
#include <string>

#include "2d/Node.h"
#include "map/MyMapFile.h"

namespace engine {
class Texture2D;
}
class MyMap;
class MyMapTile;

class MyMapMap : public engine::Node {
public:
    static constexpr int32_t kVisibleFlag = 0x10000000;
    static constexpr int32_t kWhollyInside = 0x10000100;

    static MyMapMap* create();  // autoreleased
    ~MyMapMap() override;

    // Resolves and reads a .map file; on success keeps the resolved path and gives the map size.
    // False for a null or unresolvable path, an unreadable file, one of 20 bytes or less, or a
    // file the parser rejects (the layer keeps what it had).
    bool initWithMapFile(const char* path, engine::Size& outSize);
    // Parses .map text into file; the layer name is taken from the first tile if still empty.
    bool _parseData(const char* text, int length, SMapFile& file);

    const SMapFile& getMapFile() const { return m_MapFile; }
    SMapFile& getMapFile() { return m_MapFile; }
    const std::string& getMapLayName() const { return m_strMapLayName; }
    const std::string& getMapFilePath() const { return m_strMapFilePath; }

    void setGameMap(MyMap* map) { m_pGameMap = map; }  // not retained
    MyMap* getGameMap() const { return m_pGameMap; }

    // [SECTION] streaming
    // One streaming pass (the position is not used).
    void calcTileVisible(const engine::Vec2& position = engine::Vec2());
    // Clears the done flags and computes every record's codes; nothing without a game map.
    void calcLayerVisibleDefault();
    void _calcTileVisible(const engine::Rect& view, int row, int column);

    // A tile sprite from a texture, placed and added with local z; null (logged) without texture.
    MyMapTile* addTile(const engine::Vec2& position, engine::Texture2D* texture, int z);
    // Attaches the cached texture of a record (or of the record named).
    void addTile(const engine::Vec2& position, const std::string& name, SMapTile* record);
    void _addTile(SMapTile* record, const engine::Vec2& position = engine::Vec2());
    void unloadLayer(int index);
    void unloadLayersBut(const std::map<std::string, int>& names);
    void unloadLayers();

    // Streaming statistics (tools and benchmarks): sprites attached and dropped so far.
    uint64_t getAttachedCount() const { return m_nAttached; }
    uint64_t getDroppedCount() const { return m_nDropped; }

protected:
    SMapFile m_MapFile;
    std::string m_strMapFilePath;
    std::string m_strMapLayName;
    MyMap* m_pGameMap = nullptr;
    uint64_t m_nAttached = 0;
    uint64_t m_nDropped = 0;

private:
    int32_t horizontalCode(const engine::Rect& view, int index);
    int32_t verticalCode(const engine::Rect& view, int index);
    void dropSprite(SMapTile& record);
};
