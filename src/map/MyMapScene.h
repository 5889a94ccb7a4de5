// MyMapScene: the scene node that hosts one map inside an engine scene.
//
// The scene manager puts it into the running engine scene (local z -9) and loads maps into it;
// the map is its child at local z 1. It takes single touches (without swallowing them) and hands
// them to the manager, which asks the scripts' "mapmgr" module. Loading progress goes the same
// way. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "2d/Node.h"

class MyMap;
class MyMapSceneManager;

class MyMapScene : public engine::Node {
public:
    static MyMapScene* node();  // autoreleased
    bool init() override;
    ~MyMapScene() override;

    // Replaces the shown map by a new one loaded from the scene's files, centred on position.
    bool loadMapAsync(const std::string& name, const engine::Vec2& position, MyMapSceneManager* manager);
    void setGameMap(MyMap* map);
    MyMap* getGameMap() const { return m_pGameMap; }
    const std::string& getSceneName() const { return m_strSceneName; }
    void setSceneName(const std::string& name) { m_strSceneName = name; }
    void onMapLoading(MyMap* map, int status, float progress);

    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    void onTouchMoved(engine::Touch* touch, engine::Event* event) override;
    void onTouchEnded(engine::Touch* touch, engine::Event* event) override;
    void onTouchCancelled(engine::Touch* touch, engine::Event* event) override;

protected:
    MyMapScene() = default;

private:
    MyMap* m_pGameMap = nullptr;  // retained, child at z 1
    std::string m_strSceneName;
    uint32_t m_nStartTime = 0;
    MyMapSceneManager* m_pManager = nullptr;  // not retained
};
