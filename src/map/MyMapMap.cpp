#include "map/MyMapMap.h"

#include "base/Log.h"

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
    if (data.size() > 0x7FFFFFFF || !_parseData(reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()), m_mapFile)) {
        engine::log("map file %s rejected", path);
        return false;
    }
    m_strMapFilePath = full;
    outSize = engine::Size(static_cast<float>(m_mapFile.m_nWidth), static_cast<float>(m_mapFile.m_nHeight));
    return true;
}
