// FreeType labels on the generated font (tools/fontgen): glyphs from embedded bitmap strikes of
// every depth, and the face cache that labels share.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "2d/Label.h"
#include "GoldenHarness.h"
#include "base/AutoreleasePool.h"
#include "base/DeletionQueue.h"
#include "renderer/Texture2D.h"

using namespace engine;
using namespace gfxtest;

namespace {
std::string strikesFont() { return std::string(LIBGAME_FONTS_DIR) + "/strikes.ttf"; }
}  // namespace

// A strike of 1, 2, 4 or 8 bits a pixel gives the same coverage; each row of the glyph holds the
// grey levels 0, 1/3, 2/3, 1, 1, 2/3, 1/3, 0 (1 bit: 0, six full, 0).
TEST(LabelFont, BitmapStrikesOfEveryDepthReadAsCoverage) {
    view();
    struct Case {
        int ppem, bits;
        std::vector<int> alpha;
    } cases[] = {
        {8, 1, {0, 255, 255, 255, 255, 255, 255, 0}},
        {10, 2, {0, 85, 170, 255, 255, 170, 85, 0}},
        {12, 4, {0, 85, 170, 255, 255, 170, 85, 0}},
        {14, 8, {0, 85, 170, 255, 255, 170, 85, 0}},
    };
    for (const auto& c : cases) {
        Label* l = Label::createWithTTF("A", strikesFont(), (float)c.ppem);
        ASSERT_NE(l, nullptr) << c.bits << " bits";
        Texture2D* t = l->getTexture();
        ASSERT_NE(t, nullptr) << c.bits << " bits";
        ASSERT_GE(t->getPixelsWide(), 8) << c.bits << " bits";
        int row = t->getPixelsHigh() / 2;
        for (int x = 0; x < 8; ++x)
            EXPECT_NEAR(t->getPixel(x, row).a, c.alpha[x], 1) << c.bits << " bits, column " << x;
    }
}

// A glyph larger than its label is copied only where it lands (a damaged font's glyphs many
// times the canvas took 22 s a label under the fuzz build): a right-aligned label narrower than
// its glyph shows the glyph's right part, pixel for pixel as a label wide enough shows it.
TEST(LabelFont, GlyphLargerThanTheLabelIsCutWhereItLands) {
    view();
    Label* wide = Label::createWithTTF("A", strikesFont(), 60);
    ASSERT_NE(wide, nullptr);
    Texture2D* w = wide->getTexture();
    ASSERT_NE(w, nullptr);
    const int ww = (int)w->getPixelsWide(), h = (int)w->getPixelsHigh(), nw = ww / 3;
    ASSERT_GT(nw, 4);
    Label* narrow = Label::createWithTTF("A", strikesFont(), 60, Size((float)nw, 0), TextHAlignment::RIGHT);
    ASSERT_NE(narrow, nullptr);
    Texture2D* n = narrow->getTexture();
    ASSERT_NE(n, nullptr);
    ASSERT_EQ((int)n->getPixelsWide(), nw);
    ASSERT_EQ((int)n->getPixelsHigh(), h);
    int covered = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < nw; ++x) {
            ASSERT_EQ(n->getPixel(x, y).a, w->getPixel(x + ww - nw, y).a) << x << ", " << y;
            covered += n->getPixel(x, y).a > 0;
        }
    EXPECT_GT(covered, 0);
}

// Faces no label uses are closed beyond a small bound; a face in use stays open and keeps working.
TEST(LabelFont, FacesNoLabelUsesAreClosedBeyondTheBound) {
    view();
    std::string bytes;
    {
        std::ifstream in(strikesFont(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(bytes.empty());
    Label* keep = Label::createWithTTF("A", writeFile("face_keep.ttf", bytes), 14);
    ASSERT_NE(keep, nullptr);
    keep->retain();
    size_t before = Label::getOpenFontFaceCount();
    for (int i = 0; i < 20; ++i) {
        {
            AutoreleasePool pool;
            Label* l = Label::createWithTTF("A", writeFile("face_" + std::to_string(i) + ".ttf", bytes), 14);
            ASSERT_NE(l, nullptr) << i;
        }
        DeletionQueue::instance().drain();  // the label is gone; its face is idle
    }
    EXPECT_LE(Label::getOpenFontFaceCount(), before + 8);
    keep->setString("AA");  // rendered again with its own face
    ASSERT_NE(keep->getTexture(), nullptr);
    EXPECT_EQ(keep->getTexture()->getPixel(3, keep->getTexture()->getPixelsHigh() / 2).a, 255);
    keep->release();
}
