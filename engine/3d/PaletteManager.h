// PaletteManager: palette files (".pal") for recolouring 3-D models by region.
//
//   PaletteManager* pm = PaletteManager::getInstance();
//   pm->addWithConfig("role/hero.gltf.pal");                 // read once, through FileUtils
//   const Vec9& m = pm->getColorVector("role/hero.gltf.pal")->getColorRegion1(2);
//
// A palette file is XML: the first top-level element "palette" holds "region1", "region2" and
// "region3" (each optional); every child of a region is one colour with the attributes "id"
// (decimal, read as atoi reads it) and "value" (nine comma-separated floats, a row-major 3 x 3
// colour matrix). A colour without both attributes or with an empty value is skipped; a later
// colour with the same id replaces the earlier one. A value with fewer than nine numbers keeps
// the identity's entries for the rest and logs an error. A file that is not well-formed XML
// logs an error and is refused (nothing is registered).
//
// Sprite3D applies three chosen matrices through the model's region mask ("<model>_p.png":
// red, green and blue mark regions 1, 2 and 3).
#pragma once
#include <map>
#include <string>

#include "base/Geometry.h"
#include "base/Ref.h"

namespace engine {

struct Vec9 {
    float v[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    static const Vec9 IDENTITY;
    bool operator==(const Vec9& o) const {
        for (int i = 0; i < 9; ++i)
            if (v[i] != o.v[i]) return false;
        return true;
    }
};

class PaletteManager {
public:
    using ColorTable = std::map<int, Vec9>;

    class PaletteVector : public Ref {
    public:
        static PaletteVector* create();
        const Vec9& getColorRegion1(int n) const { return find(m_region1, n); }
        const Vec9& getColorRegion2(int n) const { return find(m_region2, n); }
        const Vec9& getColorRegion3(int n) const { return find(m_region3, n); }
        const Vec9& getColorRegion(int region, int n) const;  // region 1..3
        int getColorCount() const { return (int)m_region1.size(); }
        static void removeColor(ColorTable& table, int n) { table.erase(n); }
        ColorTable& region1() { return m_region1; }
        ColorTable& region2() { return m_region2; }
        ColorTable& region3() { return m_region3; }

    private:
        static const Vec9& find(const ColorTable& t, int n) {
            auto it = t.find(n);
            return it == t.end() ? Vec9::IDENTITY : it->second;
        }
        ColorTable m_region1, m_region2, m_region3;
    };

    // The matrices a sprite without a palette uses: identity for every region.
    struct SColorMatrix {
        Mat4 region[3];
    };

    static PaletteManager* getInstance();
    static bool hasInstance();
    static void destroyInstance();

    bool addWithConfig(const std::string& path);
    PaletteVector* getColorVector(const std::string& path) const;
    int getColorCount(const std::string& path) const;
    const SColorMatrix& getColorMatDefault() const { return m_default; }
    size_t size() const { return m_palettes.size(); }

    // Fills a palette from a file's bytes (the parser, on its own for tests and fuzzing). False
    // when the text is not well-formed XML; name is used in log lines.
    static bool parse(const char* data, size_t size, PaletteVector* into, const std::string& name);

private:
    PaletteManager() = default;
    ~PaletteManager();
    std::map<std::string, PaletteVector*> m_palettes;
    SColorMatrix m_default;
};

}  // namespace engine
