// Action: something a node does over time; the interface and its contracts: Action.h.
#include "2d/Action.h"

#include <algorithm>

namespace engine {

bool ActionInterval::initWithDuration(float d) {
    // A zero duration would divide by zero in step; the smallest positive float stands in.
    m_duration = d > 0 ? d : 1.1920929e-07f;
    m_elapsed = 0;
    m_firstTick = true;
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    m_elapsed = 0;
    m_firstTick = true;
}

void ActionInterval::step(float dt) {
    if (m_firstTick) {
        m_firstTick = false;
        m_elapsed = 0;
    } else {
        m_elapsed += dt;
    }
    float t = std::max(0.0f, std::min(1.0f, m_elapsed / std::max(m_duration, 1.1920929e-07f)));
    update(t);
}

}  // namespace engine
