// MyMapMap: the tile layer of a map. Holds the parsed .map file (the tile records in row order)
// and, once tile streaming runs, the tile sprites as its children.
#pragma once
#include <string>

#include "2d/Node.h"
#include "map/MyMapFile.h"

class MyMap;

class MyMapMap : public engine::Node {
public:
    static MyMapMap* create();   // autoreleased

    // Resolves and reads a .map file; on success keeps the resolved path and gives the map size.
    // False for a null or unresolvable path, an unreadable file, one of 20 bytes or less, or a
    // file the parser rejects (the layer keeps what it had).
    bool initWithMapFile(const char* path, engine::Size& outSize);
    // Parses .map text into file; the layer name is taken from the first tile if still empty.
    bool _parseData(const char* text, int length, SMapFile& file);

    const SMapFile& getMapFile() const { return m_mapFile; }
    SMapFile& getMapFile() { return m_mapFile; }
    const std::string& getMapLayName() const { return m_strMapLayName; }
    const std::string& getMapFilePath() const { return m_strMapFilePath; }

    void setGameMap(MyMap* map) { m_pGameMap = map; }   // not retained
    MyMap* getGameMap() const { return m_pGameMap; }

protected:
    SMapFile m_mapFile;
    std::string m_strMapFilePath;
    std::string m_strMapLayName;
    MyMap* m_pGameMap = nullptr;
};
