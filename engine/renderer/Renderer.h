// Renderer: the render queue of one frame and the code that turns it into GL draw calls.
//
// Nodes queue commands during visit (addCommand); render() runs them: the queue's commands with
// negative global z (sorted, stable), then the 3-D queue (depth test on), then global z 0 in tree
// order, then positive global z. A GroupCommand runs the commands of its own render group in its
// place; pushGroup/popGroup choose where addCommand puts commands. Consecutive triangle/quad
// commands sharing texture, program and blend function are merged into one draw call.
//
//   Renderer* r = Renderer::getInstance();
//   r->addCommand(&cmd);                    // during visit
//   r->addExtraRenderCommand(cmd, node);    // renderer deletes cmd and releases node after the frame
//   r->isCapturing()                        // true between a render texture's begin and end
//
// Extra render commands: a node drawn twice in one frame (inside a render texture capture and
// again on screen) cannot reuse its member command; it hands a fresh one over instead.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "base/Ref.h"
#include "renderer/GLCommon.h"
#include "renderer/RenderCommand.h"

namespace engine {

class RenderQueue {
public:
    enum Group { GLOBALZ_NEG = 0, OPAQUE_3D, TRANSPARENT_3D, GLOBALZ_ZERO, GLOBALZ_POS, COUNT };
    void push_back(RenderCommand* cmd);
    void sort();
    void clear();
    size_t size() const;
    std::vector<RenderCommand*>& sub(Group g) { return m_commands[g]; }

private:
    std::vector<RenderCommand*> m_commands[COUNT];
};

class Renderer {
public:
    static constexpr int VBO_SIZE = 65536;  // vertices per merged draw (16-bit indices)
    static constexpr int INDEX_VBO_SIZE = VBO_SIZE * 6 / 4;

    static Renderer* getInstance();  // created on first use; needs a current GL context
    static void destroyInstance();
    static bool hasInstance();

    void initGLView();  // GL buffers; again after a context loss
    void clear();       // colour, depth and stencil
    void setClearColor(const Color4F& c) { m_clearColor = c; }
    const Color4F& getClearColor() const { return m_clearColor; }

    void addCommand(RenderCommand* cmd);
    void addCommand(RenderCommand* cmd, int renderQueueID);
    void pushGroup(int renderQueueID);
    void popGroup();
    int createRenderQueue();  // for GroupCommand
    void releaseRenderQueue(int id);
    void addExtraRenderCommand(RenderCommand* cmd, Ref* owner);
    // The node's own command, or (while capturing) a fresh one the renderer frees after the frame.
    template <typename T>
    T* commandFor(T* own, Ref* owner) {
        if (!isCapturing()) return own;
        T* c = new T();
        addExtraRenderCommand(c, owner);
        return c;
    }
    size_t getExtraRenderCommandCount() const { return m_extraCommands.size(); }

    void render();  // runs and then empties the queue
    // Counts render() calls: nodes that keep per-frame command pools reset them when it moves.
    unsigned getRenderSerial() const { return m_renderSerial; }
    void clean();

    // Capture switch: set while drawing into an off-screen render texture.
    void setCapturing(bool on) {
        m_capturing += on ? 1 : -1;
        if (m_capturing < 0) m_capturing = 0;
    }
    bool isCapturing() const { return m_capturing > 0; }

    // Set by the frame's draw step from the first visit to the end of render().
    void setInFrame(bool on) { m_inFrame = on; }
    bool isInFrame() const { return m_inFrame; }

    // Statistics of the frame being rendered and of the last finished frame.
    // One draw call of `vertices` vertices (or indices), as every GL draw of the engine counts it.
    void countDraw(int vertices) {
        ++m_drawnBatches;
        m_drawnVertices += vertices;
    }
    int getDrawnVertices() const { return m_drawnVertices; }
    int getLastFrameDrawCalls() const { return m_lastDrawCalls; }
    int getLastFrameVertices() const { return m_lastVertices; }
    void setLastFrameStatistics(int calls, int verts) {
        m_lastDrawCalls = calls;
        m_lastVertices = verts;
        m_drawnBatches = m_drawnVertices = 0;
    }
    void resetStatistics() {
        m_lastDrawCalls = m_drawnBatches;
        m_lastVertices = m_drawnVertices;
        m_drawnBatches = m_drawnVertices = 0;
    }

    // Projection stack (the render texture pushes its own).
    static const Mat4& getProjection();
    static void loadProjection(const Mat4& m);
    static void pushProjection();
    static void popProjection();

    // The current model-view stack, for nodes that draw in custom commands.
    static void pushMatrix(const Mat4& m);
    static void popMatrix();
    static const Mat4& topMatrix();

    void flush();  // draws what is merged so far

private:
    Renderer();
    ~Renderer();
    void visitRenderQueue(RenderQueue& q);
    void processCommand(RenderCommand* cmd);
    void drawTriangles(TrianglesCommand* cmd);
    void flushTriangles();

    std::deque<RenderQueue> m_renderGroups;  // a deque: queues keep their place while new ones are made mid-render
    std::vector<int> m_freeQueues;
    std::vector<int> m_groupStack;
    std::vector<std::pair<RenderCommand*, Ref*>> m_extraCommands;

    std::vector<V3F_C4B_T2F> m_verts;
    std::vector<unsigned short> m_indices;
    TrianglesCommand* m_batchFirst = nullptr;
    // Streaming buffers, allocated once at full size and filled with sub-data in turn: a fresh
    // glBufferData per draw made the driver keep every frame's storage on a surface that is never
    // synchronised (headless swaps), and memory grew without bound.
    static constexpr int kStreamBuffers = 4;
    GLuint m_vbo[kStreamBuffers] = {}, m_ibo[kStreamBuffers] = {};
    int m_nextStream = 0;
    bool m_glReady = false;
    bool m_rendering = false;
    unsigned m_renderSerial = 1;

    Color4F m_clearColor{0, 0, 0, 1};
    int m_capturing = 0;
    bool m_inFrame = false;
    int m_drawnBatches = 0, m_drawnVertices = 0, m_lastDrawCalls = 0, m_lastVertices = 0;
};

}  // namespace engine
