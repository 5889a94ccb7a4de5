// NodeGrid and grid effects. A NodeGrid with an active grid draws its children into the grid's
// off-screen texture, then draws that texture as a mesh of (columns + 1) x (rows + 1) vertices
// that a grid action moves. The mesh is drawn with a perspective camera that shows the z = 0
// plane exactly as the 2-D projection does, so depth (waves, page turns) is visible.
//
//   NodeGrid* g = NodeGrid::create(); g->addChild(content);
//   g->runAction(Waves3D::create(2.0f, Size(16, 12), 3, 8.0f));
//   g->runAction(Shaky3D::create(1.0f, Size(8, 6), 4, false));
//   g->runAction(PageTurn3D::create(1.5f, Size(24, 16)));
#pragma once
#include <vector>

#include "2d/Action.h"
#include "2d/Node.h"
#include "renderer/GLCommon.h"
#include "renderer/RenderCommand.h"

namespace engine {

class Texture2D;

class Grid3D : public Ref {
public:
    static Grid3D* create(const Size& gridSize);
    ~Grid3D() override;
    bool initWithSize(const Size& gridSize);
    const Size& getGridSize() const { return m_gridSize; }
    bool isActive() const { return m_active; }
    void setActive(bool on) { m_active = on; }
    Vec3 getOriginalVertex(int x, int y) const;
    Vec3 getVertex(int x, int y) const;
    void setVertex(int x, int y, const Vec3& v);
    void reset();  // vertices back to the flat grid
    // The part of the screen the mesh covers (world points); zero: the whole window. The flat
    // grid is laid over it again and only what is drawn inside it shows.
    void setGridRect(const Rect& r);
    const Rect& getGridRect() const { return m_gridRect; }
    Texture2D* getTexture() const { return m_texture; }

    void beforeDraw();  // bind the grid's frame buffer (queued by NodeGrid)
    void afterDraw();   // back to the screen, then draw the mesh

private:
    void layOut();
    Size m_gridSize, m_winSize;
    Rect m_gridRect;
    bool m_active = false;
    Texture2D* m_texture = nullptr;
    GLuint m_fbo = 0, m_attached = 0;
    GLint m_oldFbo = 0;
    std::vector<Vec3> m_original, m_vertices;
    std::vector<Tex2F> m_texCoords;
    std::vector<unsigned short> m_indices;
};

class NodeGrid : public Node {
public:
    static NodeGrid* create();
    ~NodeGrid() override;
    Grid3D* getGrid() const { return m_grid; }
    void setGrid(Grid3D* g);  // takes the node's grid rectangle
    // The rectangle of grids set from now on and of the current one (see Grid3D::setGridRect).
    void setGridRect(const Rect& r);
    const Rect& getGridRect() const { return m_gridRect; }
    // A node drawn into the grid ahead of the children, without being one (retained; null: none).
    void setTarget(Node* target);
    Node* getTarget() const { return m_target; }
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

private:
    void visitContent(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    Grid3D* m_grid = nullptr;
    Rect m_gridRect;
    Node* m_target = nullptr;
    CustomCommand m_beforeCmd, m_afterCmd;
};

// Base of the effects: makes (or reuses) the target's grid and keeps it active when done.
class GridAction : public ActionInterval {
public:
    void startWithTarget(Node* target) override;
    Grid3D* getGrid() const;
    const Size& getGridSize() const { return m_gridSize; }

protected:
    bool initWithDuration(float d, const Size& gridSize);
    Size m_gridSize;
};

class Waves3D : public GridAction {
public:
    static Waves3D* create(float duration, const Size& gridSize, unsigned int waves, float amplitude);
    Waves3D* clone() const override;
    Waves3D* reverse() const override { return clone(); }
    void update(float t) override;
    float getAmplitude() const { return m_amplitude; }
    void setAmplitude(float a) { m_amplitude = a; }

private:
    unsigned int m_waves = 0;
    float m_amplitude = 0;
};

class Shaky3D : public GridAction {
public:
    static Shaky3D* create(float duration, const Size& gridSize, int range, bool shakeZ);
    Shaky3D* clone() const override;
    Shaky3D* reverse() const override { return clone(); }
    void update(float t) override;
    void setRandomSeed(uint32_t s) { m_rng = s ? s : 1; }

private:
    float rnd();
    int m_range = 0;
    bool m_shakeZ = false;
    uint32_t m_rng = 0x2545F491;
};

class PageTurn3D : public GridAction {
public:
    static PageTurn3D* create(float duration, const Size& gridSize);
    PageTurn3D* clone() const override;
    PageTurn3D* reverse() const override { return clone(); }
    void update(float t) override;
};

}  // namespace engine
