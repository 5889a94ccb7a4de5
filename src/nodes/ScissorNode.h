// ScissorNode: clips everything drawn by itself and its descendants to its own rectangle on
// screen with the GL scissor test. Scissor nodes nest: an inner one clips to the intersection
// with the rectangle its enclosing one handed down, and the GL scissor state in force before
// the node is restored after it.
//
//   ScissorNode* clip = ScissorNode::create(Size(200, 120));   // content size = clip rectangle
//   clip->setPosition(40, 40); clip->addChild(list);
//   clip->setEnabled(false);                                    // draws without scissor or group
//
// The effective rectangle (world points) is the node's own box in world space intersected with
// the clipping rectangle it was given; it is recomputed at the first visit after the node's
// transform, content size or clipping rectangle changed, and handed to every child then. An
// empty rectangle skips the node and its whole subtree. Inside the node's render group the
// before command (global z -8,000,000) opens the scissor ahead of the subtree's commands and
// the after command (8,000,000) restores it after them.
//
// ScissorClip is that clipping state on its own, for other node kinds that clip the same way
// (the scroll layer).
//
// Limits: main thread only. Dependencies: engine node, renderer commands, GL view.
#pragma once
#include <functional>

#include "2d/Node.h"
#include "renderer/GLCommon.h"
#include "renderer/RenderCommand.h"

class ScissorClip {
public:
    // Recomputes the effective rectangle of node (its own box in world space, intersected with
    // the clipping rectangle when hasClip) and hands it to the node's children.
    void update(engine::Node* node, bool hasClip, const engine::Rect& clip);
    bool isEmpty() const { return m_effective.size.width <= 0 || m_effective.size.height <= 0; }
    const engine::Rect& rect() const { return m_effective; }
    // Opens the node's render group and queues the before command; close() queues the after
    // command and pops the group. afterExtra runs inside the after step, before the restore.
    void open(engine::Renderer* r, engine::Node* owner, float globalZ);
    void close(engine::Renderer* r, std::function<void()> afterExtra = nullptr);

    bool dirty = false;  // the clipping rectangle changed since the last update

private:
    void before();
    void after();
    engine::GroupCommand m_group;
    engine::CustomCommand m_before, m_after;
    engine::Rect m_effective;
    bool m_scissorWasOn = false;
    GLint m_savedBox[4] = {0, 0, 0, 0};
    std::function<void()> m_afterExtra;
};

class ScissorNode : public engine::Node {
public:
    static ScissorNode* create();  // content size = the window size
    static ScissorNode* create(const engine::Size& size);
    bool init() override;

    // Switching clipping on recomputes the rectangle at the next visit (it is not kept while off).
    void setEnabled(bool on) {
        if (on && !m_enabled) m_clip.dirty = true;
        m_enabled = on;
    }
    bool isEnabled() const { return m_enabled; }
    // Stores the rectangle; it reaches the children at the next update of the effective one.
    void setClippingRect(const engine::Rect& r) override;
    engine::Rect getClippingRect() const override { return m_clip.rect(); }

    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override;

private:
    ScissorClip m_clip;
    bool m_enabled = true;
};

// The node's own rectangle (0, 0, content size) in world coordinates.
engine::Rect NodeBoxInWorld(const engine::Node* node);
