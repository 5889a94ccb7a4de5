// BillBoard: a sprite that always faces the camera (the first view that draws it).
//   VIEW_POINT_ORIENTED  turns towards the camera's position
//   VIEW_PLANE_ORIENTED  lies parallel to the camera's view plane
//   VIEW_PLANE_UPRIGHT   parallel to the view plane but kept upright (turns about world y only)
// Position, scale and anchor come from the node as usual; its own rotation is replaced.
// Drawn in the 3-D queue (transparent, back to front) so models can stand in front of it.
#pragma once
#include "2d/Sprite.h"

namespace engine {

class BillBoard : public Sprite {
public:
    enum class Mode { VIEW_POINT_ORIENTED = 0, VIEW_PLANE_ORIENTED = 1, VIEW_PLANE_UPRIGHT = 2 };
    static BillBoard* create(Mode mode = Mode::VIEW_POINT_ORIENTED);
    static BillBoard* create(const std::string& file, Mode mode = Mode::VIEW_POINT_ORIENTED);
    static BillBoard* createWithTexture(Texture2D* texture, Mode mode = Mode::VIEW_POINT_ORIENTED);
    void setMode(Mode m) { m_mode = m; }
    Mode getMode() const { return m_mode; }
    static Mode modeFromInt(int m) { return m >= 0 && m <= 2 ? (Mode)m : Mode::VIEW_POINT_ORIENTED; }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    // The transform draw uses: transform with its rotation turned to face the view.
    Mat4 facing(const Mat4& transform) const;

private:
    Mode m_mode = Mode::VIEW_POINT_ORIENTED;
};

}  // namespace engine
