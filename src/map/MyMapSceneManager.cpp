#include "map/MyMapSceneManager.h"

#include "map/MyMapDefine.h"

namespace {
MyMapSceneManager* s_sharedManager = nullptr;
}

MyMapSceneManager* MyMapSceneManager::sharedManager() {
    // Lives for the process; never released.
    if (!s_sharedManager) s_sharedManager = new MyMapSceneManager();
    return s_sharedManager;
}

bool MyMapSceneManager::hasInstance() { return s_sharedManager != nullptr; }

void MyMapSceneManager::pixelPos2GridPos(const engine::Vec2& pixel, int& gx, int& gy) const {
    float u = static_cast<float>(m_nBlkUnit);
    gx = MyMapTrunc(pixel.x / u);
    gy = MyMapTrunc(pixel.y / u);
}

engine::Vec2 MyMapSceneManager::gridPos2PixelPos(int gx, int gy) const {
    float u = static_cast<float>(m_nBlkUnit);
    float x = gx >= 0 ? (static_cast<float>(gx) + 0.5f) * u : (static_cast<float>(gx) - 0.5f) * u;
    float y = gy >= 0 ? (static_cast<float>(gy) + 0.5f) * u : (static_cast<float>(gy) - 0.5f) * u;
    return engine::Vec2(x, y);
}
