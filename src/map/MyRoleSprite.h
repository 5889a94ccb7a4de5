// MyRoleSprite: what the map world reads from a role's sprite.
//
// Roles are the scripts' 3-D sprites added to the map. The map world reads one thing from them,
// the flying flag the scripts set with SetIsFlying: a flying role walks straight over blocks,
// keeps its own depth and is never made see-through. Any other node may walk too (it moves,
// turns and sorts like a role), but only a 3-D sprite gets the mask check on being added.
#pragma once
#include "2d/Node.h"
#include "3d/Sprite3D.h"

inline bool MyRoleIsRole(const engine::Node* node) { return dynamic_cast<const engine::Sprite3D*>(node) != nullptr; }
// The role's flying flag; false for a null node or a node that is not a 3-D sprite.
inline bool MyRoleIsFlying(const engine::Node* node) {
    const auto* s = dynamic_cast<const engine::Sprite3D*>(node);
    return s && s->isFlying();
}
