// MyMapFile: the implementation of MyMapFile.h, in sections:
//
// [SECTION] records
// [SECTION] tokens
// [SECTION] .map
// [SECTION] grids and stamps
// [SECTION] .mjp
// [SECTION] reading

#include "map/MyMapFile.h"

#include <cctype>
#include <climits>
#include <cstdio>

#include "2d/Node.h"
#include "base/Log.h"

// ---------------------------------------------------------------------------------------------
// [SECTION] records

SMapTile::~SMapTile() {
    // The record holds its own reference to the sprite, so it must give it back here. The pointer
    // is null while no sprite is shown, and then there is nothing to release.
    if (m_pSprite) {
        m_pSprite->release();
        m_pSprite = nullptr;
    }
}

// Works only because MyMapParseMapData has checked that record i sits at row i / columns, column i
// mod columns. The column test matters as much as the row test: with 3 columns, (0, 3) would
// otherwise give index 3, the first tile of row 1.
SMapTile* SMapFile::tileAt(int row, int col) const {
    if (row < 0 || col < 0 || row >= m_nRows || col >= m_nCols) return nullptr;
    size_t i = static_cast<size_t>(row) * static_cast<size_t>(m_nCols) + static_cast<size_t>(col);
    return i < m_vTiles.size() ? m_vTiles[i].get() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] tokens

namespace {

// A tab stays inside its token. tokenToInt skips it in front of a number, but "1\t2" is a single
// token and reads as 1.
inline bool isSeparator(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\0'; }

// atoi's reading (leading white space, sign, digits up to the first other character), but
// saturating at the int range instead of overflowing.
int32_t tokenToInt(const char* b, const char* e) {
    while (b < e && std::isspace(static_cast<unsigned char>(*b))) ++b;
    bool neg = false;
    if (b < e && (*b == '+' || *b == '-')) {
        neg = *b == '-';
        ++b;
    }
    // 64 bits leave room for one digit past the int range. Once v exceeds 2147483648 further
    // digits are skipped, so v never passes 21474836489 and a number of any length ends up at a
    // limit. A token without digits gives 0.
    long long v = 0;
    for (; b < e && *b >= '0' && *b <= '9'; ++b) {
        if (v <= 2147483648LL) v = v * 10 + (*b - '0');
    }
    // Negating before the range tests lets "-2147483648" through exactly; as a positive int32_t
    // that value would not fit.
    if (neg) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int32_t>(v);
}

// Calls fn(begin, end) for every token. keepLast: a token that runs to the end counts too.
template <typename Fn>
void forEachToken(const char* text, size_t length, bool keepLast, Fn fn) {
    // start means something only while inToken is set. Runs of separators produce no empty tokens,
    // so CR LF counts as one break.
    size_t start = 0;
    bool inToken = false;
    for (size_t i = 0; i < length; ++i) {
        if (isSeparator(text[i])) {
            if (inToken) {
                fn(text + start, text + i);
                inToken = false;
            }
        } else if (!inToken) {
            start = i;
            inToken = true;
        }
    }
    if (inToken && keepLast) fn(text + start, text + length);
}

inline int32_t clampToInt(long long v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] .map

bool MyMapParseMapData(const char* text, int length, SMapFile& file, std::string& layName) {
    // Everything is built in out and moved at the end, so after a failure the caller's file and
    // layName are unchanged.
    if (!text || length <= 0) return false;
    SMapFile out;
    std::string firstName;
    // The two header states occur once; after them the states cycle 2, 3, 4, 5 for each tile. A
    // tile is made only when its name arrives, so numbers left over at the end without a name add
    // no record.
    int state = 0;  // 0 width, 1 height, then 2 x, 3 y, 4 z, 5 name
    int32_t x = 0, y = 0, z = 0;
    int maxRow = -1, maxCol = -1;
    bool bad = false;

    forEachToken(text, static_cast<size_t>(length), false, [&](const char* b, const char* e) {
        // forEachToken cannot be stopped from inside, so after the first bad name the remaining
        // tokens are passed over here.
        if (bad) return;
        switch (state) {
            case 0:
                out.m_nWidth = tokenToInt(b, e);
                state = 1;
                return;
            case 1:
                out.m_nHeight = tokenToInt(b, e);
                state = 2;
                return;
            case 2:
                x = tokenToInt(b, e);
                state = 3;
                return;
            case 3:
                y = tokenToInt(b, e);
                state = 4;
                return;
            case 4:
                z = tokenToInt(b, e);
                state = 5;
                return;
            default:
                break;
        }
        state = 2;
        std::string name(b, e);
        // "....RRCC.ext": two digits of row and two of column, eight characters from the end.
        if (name.size() < 8 || !std::isdigit(static_cast<unsigned char>(name[name.size() - 8])) ||
            !std::isdigit(static_cast<unsigned char>(name[name.size() - 7])) ||
            !std::isdigit(static_cast<unsigned char>(name[name.size() - 6])) ||
            !std::isdigit(static_cast<unsigned char>(name[name.size() - 5]))) {
            engine::log("map file: tile name \"%s\" has no row and column digits", name.c_str());
            bad = true;
            return;
        }
        // For "abcd0312.jpg", 12 characters long, rc points at offset 4, "0312", giving row 3 and
        // column 12. The fixed offset presumes a dot and a three-letter extension.
        const char* rc = name.c_str() + name.size() - 8;
        int row = (rc[0] - '0') * 10 + (rc[1] - '0');
        int col = (rc[2] - '0') * 10 + (rc[3] - '0');
        // Two digits can reach 99, so the limit needs its own test.
        if (row >= kMapMaxRowCol || col >= kMapMaxRowCol) {
            engine::log("map file: tile \"%s\" lies at row %d, column %d; rows and columns stay below %d", name.c_str(),
                        row, col, kMapMaxRowCol);
            bad = true;
            return;
        }
        if (firstName.empty()) firstName = name;
        auto tile = std::make_unique<SMapTile>();
        tile->m_nX = x;
        tile->m_nY = y;
        tile->m_nZ = z;
        tile->m_strName = name;
        tile->m_nRow = row;
        tile->m_nCol = col;
        // The index is the size before the push_back below. Equal names carry the same row and
        // column digits, so the position check further down rejects a file with duplicates, and in
        // an accepted file each name has one index.
        out.m_NameIndex[name] = static_cast<int32_t>(out.m_vTiles.size());
        if (row > maxRow) maxRow = row;
        if (col > maxCol) maxCol = col;
        out.m_vTiles.push_back(std::move(tile));
    });
    if (bad) return false;

    // Without tiles both maxima are still -1, which gives 0 columns, 0 rows and 0 cells. The count
    // check then passes and the result is a map without tiles.
    out.m_nCols = maxCol + 1;
    out.m_nRows = maxRow + 1;
    out.m_nCellCount = out.m_nCols * out.m_nRows;
    // Tile streaming finds neighbours by position: record i must be row i / columns, column
    // i mod columns, and the rectangle must be complete.
    if (out.m_vTiles.size() != static_cast<size_t>(out.m_nCellCount)) {
        engine::log("map file: %d tile records for %d rows x %d columns", static_cast<int>(out.m_vTiles.size()),
                    out.m_nRows, out.m_nCols);
        return false;
    }
    // With 3 columns, record 4 must be row 1, column 1. The division is sound because the loop
    // runs only when a tile exists, and then there is at least one column.
    for (size_t i = 0; i < out.m_vTiles.size(); ++i) {
        const SMapTile& t = *out.m_vTiles[i];
        int wantRow = static_cast<int>(i) / out.m_nCols, wantCol = static_cast<int>(i) % out.m_nCols;
        if (t.m_nRow != wantRow || t.m_nCol != wantCol) {
            engine::log("map file: tile \"%s\" is record %d, which belongs to row %d, column %d", t.m_strName.c_str(),
                        static_cast<int>(i), wantRow, wantCol);
            return false;
        }
    }

    // Derived sizes: the file gives centres only; neighbours share their edges.
    for (auto& tp : out.m_vTiles) {
        // Records are visited in row order, so the left and upper neighbours already have their
        // sizes, and the checks above guarantee that tileAt finds them.
        SMapTile& t = *tp;
        if (t.m_nCol == 0) {
            // The first column starts at pixel 0, so its centre lies half a width in.
            t.m_nWidth = clampToInt(2LL * t.m_nX);
        } else {
            const SMapTile* left = out.tileAt(t.m_nRow, t.m_nCol - 1);
            // The left neighbour ends at its centre plus half its width, and this tile's width is
            // twice the distance from there to its own centre. Centres 128, 384 and 562 give
            // widths 256, 2 * 256 - 256 = 256 and 2 * 178 - 256 = 100.
            t.m_nWidth = clampToInt(2LL * (static_cast<long long>(t.m_nX) - left->m_nX) - left->m_nWidth);
        }
        if (t.m_nRow == 0) {
            // y grows upward, so the top row hangs from the map's height: height 600 and centre
            // 472 give 2 * 128 = 256. Lower rows then measure from the tile above.
            t.m_nHeight = clampToInt(2LL * (static_cast<long long>(out.m_nHeight) - t.m_nY));
        } else {
            const SMapTile* up = out.tileAt(t.m_nRow - 1, t.m_nCol);
            t.m_nHeight = clampToInt(2LL * (static_cast<long long>(up->m_nY) - t.m_nY) - up->m_nHeight);
        }
    }

    // A size that clampToInt cut off at an int limit lies far outside kMapMaxCoord, so it is
    // rejected here and never reaches the caller.
    for (const auto& tp : out.m_vTiles) {
        const SMapTile& t = *tp;
        auto inRange = [](int32_t v) { return v >= -kMapMaxCoord && v <= kMapMaxCoord; };
        if (!inRange(t.m_nX) || !inRange(t.m_nY) || !inRange(t.m_nWidth) || !inRange(t.m_nHeight)) {
            engine::log("map file: tile \"%s\" has its centre at (%d, %d) and is %d x %d; both stay within %d",
                        t.m_strName.c_str(), t.m_nX, t.m_nY, t.m_nWidth, t.m_nHeight, kMapMaxCoord);
            return false;
        }
    }

    // A name the caller already set is kept. Accepted names have at least eight characters, so
    // there are always four to take.
    if (layName.empty() && !firstName.empty()) layName = firstName.substr(0, 4);
    file = std::move(out);
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] grids and stamps

bool MyMapParseGrid(const uint8_t* data, size_t size, int& width, int& height, std::vector<int8_t>& cells,
                    const char* what) {
    if (!what) what = "grid";
    if (!data || size < 4) {
        engine::log("%s: %d bytes, shorter than its 4-byte header", what, static_cast<int>(size));
        return false;
    }
    // Both sizes are stored low byte first: 0x2C 0x01 reads as 300.
    int w = data[0] | (data[1] << 8);
    int h = data[2] | (data[3] << 8);
    // 65535 x 65535 cells need more than 32 bits can count.
    const uint64_t need = 4 + static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    // Only short data is refused; bytes after the last cell are ignored. A width or height of 0
    // needs just the header and succeeds with no cells.
    if (static_cast<uint64_t>(size) < need) {
        engine::log("%s: %d x %d cells need %llu bytes, the file has %llu", what, w, h,
                    static_cast<unsigned long long>(need), static_cast<unsigned long long>(size));
        return false;
    }
    // The bytes are taken as signed, so 0xFF becomes -1. The outputs are first written here, after
    // both size checks.
    cells.assign(reinterpret_cast<const int8_t*>(data + 4), reinterpret_cast<const int8_t*>(data + need));
    width = w;
    height = h;
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] .mjp

std::vector<SMapJumpRec> MyMapParseJumps(const char* text, size_t length) {
    std::vector<SMapJumpRec> points;
    if (!text || length <= 1) return points;
    std::vector<int32_t> nums;
    forEachToken(text, length, true, [&](const char* b, const char* e) { nums.push_back(tokenToInt(b, e)); });
    if (nums.empty()) return points;
    long long declared = nums[0];
    long long complete = static_cast<long long>((nums.size() - 1) / 3);
    // The smaller of the two counts wins. A declared 3 followed by 7 numbers yields 2 points,
    // numbers beyond the declared count are ignored, and a negative count yields none.
    long long n = declared < complete ? declared : complete;
    for (long long i = 0; i < n; ++i) {
        SMapJumpRec r;
        r.id = nums[static_cast<size_t>(1 + i * 3)];
        r.x = nums[static_cast<size_t>(2 + i * 3)];
        r.y = nums[static_cast<size_t>(3 + i * 3)];
        points.push_back(r);
    }
    return points;
}

std::string MyMapFormatJumps(const std::vector<SMapJumpRec>& points) {
    // There is no newline after the last point; MyMapParseJumps reads the final number without
    // one. An empty list becomes "0", which reads back as empty.
    std::string s = std::to_string(points.size());
    // The longest line is a newline, three numbers of 11 characters and two spaces, 36 characters
    // in all.
    char buf[64];
    for (const auto& p : points) {
        std::snprintf(buf, sizeof buf, "\n%d %d %d", p.id, p.x, p.y);
        s += buf;
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] reading

bool MyMapReadFile(const std::string& name, engine::Data& out, std::string* resolved) {
    // Clearing first means a failed call never leaves earlier bytes in out. resolved is filled as
    // soon as the name resolves, even if the read then fails.
    out.clear();
    if (name.empty()) return false;
    engine::FileUtils* fu = engine::FileUtils::getInstance();
    std::string full = fu->fullPathForFilename(name);
    if (full.empty()) return false;
    if (resolved) *resolved = full;
    return fu->getContents(full, out) == engine::FileUtils::Status::OK;
}
