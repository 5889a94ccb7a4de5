/*
 * Builds a grid node that the caller must retain to keep.
 */
#include "map/MyMapBlock.h"

MyMapBlock* MyMapBlock::create() {
    MyMapBlock* b = new MyMapBlock();
    b->autorelease();
    return b;
}
