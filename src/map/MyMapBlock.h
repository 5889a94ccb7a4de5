// MyMapBlock: the block grid or the mask grid of a map, as the scene node the map holds.
// All cell operations live in MyMapGrid; the node draws nothing.
#pragma once
#include "2d/Node.h"
#include "map/MyMapGrid.h"

class MyMap;

class MyMapBlock : public engine::Node, public MyMapGrid {
public:
    static MyMapBlock* create();  // autoreleased

    void setGameMap(MyMap* map) { m_pGameMap = map; }  // not retained
    MyMap* getGameMap() const { return m_pGameMap; }

    // The map moved; the grids keep nothing that depends on the map's position.
    void onMapMove() {}

private:
    MyMap* m_pGameMap = nullptr;
};
