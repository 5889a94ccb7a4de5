// PaletteManager: palette files (".pal") for recolouring 3-D models by region; the interface and its contracts:
// PaletteManager.h.
#include "3d/PaletteManager.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/Log.h"
#include "platform/FileUtils.h"

namespace engine {

// Loads recolouring matrices from XML and keeps them in a process-wide registry keyed by path.
// addWithConfig reads the bytes, has parse fill a new PaletteVector and registers it only if that
// succeeds; later lookups read the registry without touching the disk. The registry holds one
// reference to each palette until destroyInstance. A colour missing from a palette reads as the
// identity matrix.
const Vec9 Vec9::IDENTITY;

namespace {
PaletteManager* s_instance = nullptr;

const rapidxml::xml_node<>* child(const rapidxml::xml_node<>* n, const char* name) {
    return n->first_node(name, 0, true);
}
}  // namespace

PaletteManager::PaletteVector* PaletteManager::PaletteVector::create() {
    auto* p = new PaletteVector();
    p->autorelease();
    return p;
}

// The reference points into the region's map, or at IDENTITY for an unknown region or id, so it
// must not outlive the palette or an erased entry.
const Vec9& PaletteManager::PaletteVector::getColorRegion(int region, int n) const {
    switch (region) {
        case 1:
            return getColorRegion1(n);
        case 2:
            return getColorRegion2(n);
        case 3:
            return getColorRegion3(n);
        default:
            return Vec9::IDENTITY;
    }
}

PaletteManager* PaletteManager::getInstance() {
    if (!s_instance) s_instance = new PaletteManager();
    return s_instance;
}

bool PaletteManager::hasInstance() { return s_instance != nullptr; }

void PaletteManager::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

PaletteManager::~PaletteManager() {
    for (auto& kv : m_palettes) kv.second->release();
}

// Returns false only on malformed XML, before anything is written, so a refused file leaves into
// unchanged.
bool PaletteManager::parse(const char* data, size_t size, PaletteVector* into, const std::string& name) {
    // rapidxml parses in place: a writable, terminated copy.
    std::vector<char> buf(data, data + size);
    buf.push_back(0);
    char* text = buf.data();
    if (size >= 3 && (unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB && (unsigned char)text[2] == 0xBF)
        text += 3;
    // The document's nodes point into buf, so buf must stay alive and unmoved while they are read.
    rapidxml::xml_document<> doc;
    try {
        // Flags 0 make rapidxml terminate names and values in place, which lets atoi and sscanf
        // read them as C strings.
        doc.parse<0>(text);
    } catch (const rapidxml::parse_error& e) {
        log("PaletteManager: %s is not well-formed XML: %s", name.c_str(), e.what());
        return false;
    }
    const rapidxml::xml_node<>* pal = child(&doc, "palette");
    if (!pal) return true;  // no palette element: the file contributes nothing
    ColorTable* tables[3] = {&into->region1(), &into->region2(), &into->region3()};
    const char* names[3] = {"region1", "region2", "region3"};
    for (int r = 0; r < 3; ++r) {
        const rapidxml::xml_node<>* region = child(pal, names[r]);
        if (!region) continue;
        for (const rapidxml::xml_node<>* c = region->first_node(); c; c = c->next_sibling()) {
            // Text inside a region is a data node without attributes. Element names are not
            // checked.
            if (c->type() != rapidxml::node_element) continue;
            const rapidxml::xml_attribute<>* id = c->first_attribute("id", 0, true);
            const rapidxml::xml_attribute<>* value = c->first_attribute("value", 0, true);
            if (!id || !value || value->value_size() == 0) continue;
            int n = std::atoi(id->value());
            Vec9 m;
            float f[9];
            int got = std::sscanf(value->value(), "%f,%f,%f,%f,%f,%f,%f,%f,%f", &f[0], &f[1], &f[2], &f[3], &f[4],
                                  &f[5], &f[6], &f[7], &f[8]);
            // sscanf returns EOF, a negative number, when the value holds only blanks.
            if (got < 0) got = 0;
            // m starts as the identity and f is set only up to got: "2,0,0" gives 2,0,0, 0,1,0,
            // 0,0,1.
            for (int i = 0; i < got && i < 9; ++i) m.v[i] = f[i];
            if (got < 9)
                log("PaletteManager: %s: colour %d of %s has %d of 9 numbers; the rest stay as the identity's",
                    name.c_str(), n, names[r], got);
            (*tables[r])[n] = m;
        }
    }
    return true;
}

bool PaletteManager::addWithConfig(const std::string& path) {
    if (path.empty()) return false;
    if (m_palettes.count(path)) return true;
    Data d;
    if (FileUtils::getInstance()->getContents(path, d) != FileUtils::Status::OK) {
        log("PaletteManager: cannot read %s", path.c_str());
        return false;
    }
    PaletteVector* p = PaletteVector::create();
    // p is autoreleased, so leaving here needs no cleanup, and the path can be tried again later.
    if (!parse(reinterpret_cast<const char*>(d.data()), d.size(), p, path)) return false;
    // The registry's own reference, released in ~PaletteManager; without it the map would dangle
    // once the autorelease pool drains.
    p->retain();
    m_palettes[path] = p;
    return true;
}

PaletteManager::PaletteVector* PaletteManager::getColorVector(const std::string& path) const {
    auto it = m_palettes.find(path);
    return it == m_palettes.end() ? nullptr : it->second;
}

int PaletteManager::getColorCount(const std::string& path) const {
    PaletteVector* p = getColorVector(path);
    return p ? p->getColorCount() : 0;
}

}  // namespace engine
