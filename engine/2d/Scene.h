// Scene: the root of a drawn tree; Layer: a full-screen container node (touch off by default).
#pragma once
#include "2d/Node.h"

namespace engine {

class Scene : public Node {
public:
    static Scene* create();
    bool init() override;
};

class Layer : public Node {
public:
    static Layer* create();
    bool init() override;
};

}  // namespace engine
