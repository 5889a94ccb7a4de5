// TextureAtlas: a growable array of quads over one texture, drawn with one glDrawElements.
// Sprite batch nodes and character-map labels keep their quads here.
#pragma once
#include <vector>

#include "base/Ref.h"
#include "renderer/GLCommon.h"

namespace engine {

class Texture2D;

class TextureAtlas : public Ref {
public:
    static TextureAtlas* createWithTexture(Texture2D* texture, size_t capacity);
    ~TextureAtlas() override;
    bool initWithTexture(Texture2D* texture, size_t capacity);

    Texture2D* getTexture() const { return m_texture; }
    void setTexture(Texture2D* t);
    size_t getTotalQuads() const { return m_quads.size(); }
    size_t getCapacity() const { return m_quads.capacity(); }
    V3F_C4B_T2F_Quad* getQuads() { return m_quads.data(); }
    void updateQuad(const V3F_C4B_T2F_Quad& quad, size_t index);  // grows when index == total
    void insertQuad(const V3F_C4B_T2F_Quad& quad, size_t index);
    void removeQuadAtIndex(size_t index);
    void removeAllQuads() {
        m_quads.clear();
        m_dirty = true;
    }
    void resizeCapacity(size_t n) { m_quads.reserve(n < 16384 ? n : 16384); }
    void setDirty(bool d) { m_dirty = d; }
    // Draws every quad with the bound program; at most 16,383 quads per call.
    void drawQuads();
    void drawNumberOfQuads(size_t n, size_t start = 0);

private:
    Texture2D* m_texture = nullptr;
    std::vector<V3F_C4B_T2F_Quad> m_quads;
    GLuint m_vbo = 0;
    bool m_dirty = true;
};

}  // namespace engine
