// MyMapBlock: the block grid or the mask grid of a map, as the scene node the map holds; the interface and its
// contracts: MyMapBlock.h.
#include "map/MyMapBlock.h"

MyMapBlock* MyMapBlock::create() {
    MyMapBlock* b = new MyMapBlock();
    b->autorelease();
    return b;
}
