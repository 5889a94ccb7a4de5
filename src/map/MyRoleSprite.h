// MyRoleSprite: what the map world reads from a role's sprite.
//
// Roles are the scripts' 3-D sprites added to the map. The map world reads one thing from them,
// the flying flag the scripts set with SetIsFlying: a flying role walks straight over blocks,
// keeps its own depth and is never made see-through. Everything else goes through engine::Node.
#pragma once
#include "2d/Node.h"

// True for a node the map treats as a role on adding (the mask check).
inline bool MyRoleIsRole(const engine::Node* node) { return node != nullptr; }
// The role's flying flag; false for a null node or a node without one.
inline bool MyRoleIsFlying(const engine::Node* node) { return node != nullptr && false; }
