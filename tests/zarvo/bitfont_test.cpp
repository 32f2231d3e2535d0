// Bitmap font: the glyph file reader and the text box, drawn on the software
// renderer and read back. Each test writes its own glyph file and builds a
// small atlas of solid glyph rectangles, one colour per glyph.
#include "zarvo/bitfont.hpp"

#include "ui/canvas.hpp"

#include <pelmsdl/video.hpp>

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cassert>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using zarvo::CharPosition;
using zarvo::Font;
using zarvo::GlyphFileError;
using zarvo::TextBoxError;
using zarvo::testing::black;
using zarvo::testing::Canvas;
using zarvo::testing::inside;
using zarvo::testing::Rgb;
using TextBox = zarvo::TextBoxTemplate<true>;

namespace fs = std::filesystem;

namespace {

class TempDir {
  public:
    TempDir() {
        std::string templ = (fs::temp_directory_path() / "zorquil_bitfont_XXXXXX").string();
        if (mkdtemp(templ.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
        }
        path_ = templ;
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

void writeFile(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    ASSERT_TRUE(out.good());
}

// Puts text at column `at` of line, which must be long enough.
void put(std::string& line, std::size_t at, const std::string& text) {
    assert(at + text.size() <= line.size());
    line.replace(at, text.size(), text);
}

// A "char" line in the usual layout: each key word ends where its column
// begins, each value stands left-aligned in its column, and the line goes on
// past the last column.
std::string charLine(const std::string& code, const std::array<std::string, 7>& values) {
    std::string line(94, ' ');
    put(line, 0, "char id=");
    put(line, 8, code);
    const std::size_t columns[7] = {15, 23, 35, 48, 62, 76, 91};
    const char* words[7] = {"x=", "y=", "width=", "height=", "xoffset=", "yoffset=", "xadvance="};
    for (int i = 0; i < 7; ++i) {
        put(line, columns[i] - std::string(words[i]).size(), words[i]);
        put(line, columns[i], values[i]);
    }
    return line + " page=0  chnl=15";
}

std::string charLine(int code, const CharPosition& g) {
    return charLine(std::to_string(code),
                    {std::to_string(g.x), std::to_string(g.y), std::to_string(g.width),
                     std::to_string(g.height), std::to_string(g.xoff), std::to_string(g.yoff),
                     std::to_string(g.advance)});
}

std::array<int, 7> fields(const CharPosition& g) {
    return {g.x, g.y, g.width, g.height, g.xoff, g.yoff, g.advance};
}

std::map<int, std::array<int, 7>> sorted(const std::unordered_map<int, CharPosition>& glyphs) {
    std::map<int, std::array<int, 7>> out;
    for (const auto& [code, g] : glyphs) {
        out[code] = fields(g);
    }
    return out;
}

} // namespace

// ---- glyph file ---------------------------------------------------------

TEST(GlyphFile, ReadsTheFixedColumnsOfCharLinesOnly) {
    TempDir dir;
    fs::path file = dir.path() / "font.txt";
    // The "chars" line is far shorter than a "char" line: read as one, it
    // would make the file malformed.
    std::string text = "info face=\"Test\" size=8\n"
                       "common lineHeight=10 base=8 scaleW=64 scaleH=16 pages=1\n"
                       "chars count=4\n" +
                       charLine(65, {1, 2, 3, 4, 5, 6, 7}) + "\n" +
                       charLine("-5", {"-12", "+3", "0", "999", "-99", "-1", "+12"}) + "\n" +
                       "kerning first=65 second=66 amount=-1\n" +
                       // Right-aligned values with a tab: white space is trimmed.
                       charLine(" 77", {"  9", " 10", "\t11", "12 ", "13", "14", "15"}) + "\n" +
                       // A later line for 65 replaces the first.
                       charLine(65, {10, 20, 30, 40, -1, -2, 50}) + "\n" +
                       // The last line needs no line feed.
                       charLine(9999, {999, 998, 997, 996, 995, 994, 993});
    writeFile(file, text);

    std::map<int, std::array<int, 7>> expected = {
        {65, {10, 20, 30, 40, -1, -2, 50}},
        {-5, {-12, 3, 0, 999, -99, -1, 12}},
        {77, {9, 10, 11, 12, 13, 14, 15}},
        {9999, {999, 998, 997, 996, 995, 994, 993}},
    };
    EXPECT_EQ(sorted(CharPosition::parse(file.string())), expected);
}

TEST(GlyphFile, CharPositionRectIsTheAtlasRectangle) {
    SDL_Rect r = CharPosition{3, 4, 5, 6, -7, -8, 9}.rect();
    EXPECT_EQ(r.x, 3);
    EXPECT_EQ(r.y, 4);
    EXPECT_EQ(r.w, 5);
    EXPECT_EQ(r.h, 6);
}

TEST(GlyphFile, MalformedCharLineIsRejectedWithFileAndLine) {
    const std::string good = charLine(65, {1, 2, 3, 4, 5, 6, 7});
    auto withColumn = [&](std::size_t at, const std::string& text) {
        std::string line = good;
        put(line, at, text);
        return line;
    };
    struct Case {
        const char* what;
        std::string line;
        const char* mentions;
    };
    const Case cases[] = {
        {"one character short", good.substr(0, 93), "94"},
        {"ends inside the code", good.substr(0, 10), "94"},
        {"only the key word", "char", "94"},
        {"blank code", withColumn(8, "    "), "character code"},
        {"blank x", withColumn(15, "   "), "x"},
        {"letters in y", withColumn(23, "abc"), "y"},
        {"trailing letter in width", withColumn(35, "1x "), "width"},
        {"digits split by a space in height", withColumn(48, "1 2"), "height"},
        {"sign without digits in xoff", withColumn(62, "-  "), "xoff"},
        {"two signs in yoff", withColumn(76, "--1"), "yoff"},
        {"sign after the digits in advance", withColumn(91, "1- "), "advance"},
    };
    TempDir dir;
    fs::path file = dir.path() / "bad.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bad line is line 4, after a line that is fine.
        writeFile(file, "info face=\"Test\"\nchars count=2\n" + good + "\n" + c.line + "\n" +
                            charLine(66, {1, 2, 3, 4, 5, 6, 7}) + "\n");
        try {
            CharPosition::parse(file.string());
            ADD_FAILURE() << "no error";
        } catch (const GlyphFileError& e) {
            std::string message = e.what();
            EXPECT_NE(message.find(file.string()), std::string::npos) << message;
            EXPECT_NE(message.find("line 4:"), std::string::npos) << message;
            EXPECT_NE(message.find(c.mentions), std::string::npos) << message;
        }
    }
}

TEST(GlyphFile, MissingFileIsAnErrorNamingIt) {
    TempDir dir;
    fs::path file = dir.path() / "absent.txt";
    try {
        CharPosition::parse(file.string());
        ADD_FAILURE() << "no error";
    } catch (const GlyphFileError& e) {
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
}

// ---- text box -------------------------------------------------------------

namespace {

struct Glyph {
    int code;
    CharPosition pos;
    Rgb color;
};

// The atlas: solid rectangles of distinct colours. The space has no pixels.
const Glyph glyphs[] = {
    {'A', {0, 0, 4, 6, 1, 2, 6}, Rgb(255, 0, 0)},
    {'g', {4, 0, 3, 8, 0, 3, 4}, Rgb(0, 255, 0)},
    {'?', {8, 0, 4, 6, 0, 0, 5}, Rgb(0, 0, 255)},
    {'W', {12, 0, 20, 10, 4, 2, 7}, Rgb(255, 255, 255)},
    {' ', {0, 0, 0, 0, 0, 0, 3}, black},
};

const Glyph& glyph(int code) {
    for (const Glyph& g : glyphs) {
        if (g.code == code) {
            return g;
        }
    }
    throw std::logic_error("no such test glyph");
}

const Rgb imageColor(255, 255, 0);

// A coloured rectangle that a drawing is expected to have left on the canvas.
struct Ink {
    SDL_Rect rect;
    Rgb color;
};

} // namespace

class TextBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(canvas.renderer(), nullptr);
        // The glyph file and the atlas, both made here.
        std::string text = "info face=\"Test\" size=8\nchars count=5\n";
        for (const Glyph& g : glyphs) {
            text += charLine(g.code, g.pos) + "\n";
        }
        fs::path file = dir.path() / "font.txt";
        writeFile(file, text);
        font.data = CharPosition::parse(file.string());
        ASSERT_EQ(font.data.size(), std::size(glyphs));

        SDL_Surface* atlas =
            SDL_CreateRGBSurfaceWithFormat(0, 40, 12, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(atlas, nullptr);
        SDL_FillRect(atlas, nullptr, SDL_MapRGBA(atlas->format, 0, 0, 0, 0));
        for (const Glyph& g : glyphs) {
            SDL_Rect r = g.pos.rect();
            if (r.w > 0) {
                SDL_FillRect(atlas, &r,
                             SDL_MapRGBA(atlas->format, g.color.r, g.color.g, g.color.b, 255));
            }
        }
        font.img = pelmsdl::fromSurface(canvas.renderer(), atlas);
        pelmsdl::free(atlas);

        SDL_Surface* picture =
            SDL_CreateRGBSurfaceWithFormat(0, 6, 5, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(picture, nullptr);
        SDL_FillRect(picture, nullptr,
                     SDL_MapRGBA(picture->format, imageColor.r, imageColor.g, imageColor.b, 255));
        image = pelmsdl::fromSurface(canvas.renderer(), picture);
        pelmsdl::free(picture);
    }
    void TearDown() override {
        if (font.img != nullptr) {
            SDL_DestroyTexture(font.img);
        }
        if (image != nullptr) {
            SDL_DestroyTexture(image);
        }
    }

    // Whether the canvas shows exactly these rectangles on black.
    bool shows(const std::vector<Ink>& inks) const {
        return canvas.matches([&](int x, int y) {
            Rgb c = black;
            for (const Ink& ink : inks) {
                if (inside(ink.rect, x, y)) {
                    c = ink.color;
                }
            }
            return c;
        });
    }

    // Makes `word` the box's pending word.
    void pend(TextBox& box, const std::u32string& word, std::uint32_t height = 0) {
        ASSERT_LE(word.size(), buffer.size());
        std::copy(word.begin(), word.end(), buffer.begin());
        box.wordLength = static_cast<std::uint32_t>(word.size());
        box.wordHeight = height;
    }

    Canvas canvas{80, 60};
    TempDir dir;
    Font font;
    SDL_Texture* image = nullptr; // 6 x 5, yellow
    std::array<char32_t, 16> buffer{};
    const SDL_Rect box{10, 10, 40, 30};
};

TEST_F(TextBoxTest, StartsWithThePenAtTheTopLeftCorner) {
    TextBox b(canvas.renderer(), box, font, buffer);
    EXPECT_EQ(b.x, 10);
    EXPECT_EQ(b.y, 10);
    EXPECT_EQ(b.scale, 1000);
    EXPECT_EQ(b.lineHeight, 0u);
    EXPECT_EQ(b.wordLength, 0u);
}

TEST_F(TextBoxTest, DrawCharPlacesTheGlyphAtItsOffsetAndAdvances) {
    TextBox b(canvas.renderer(), box, font, buffer);
    b.drawChar(U'A');
    EXPECT_EQ(b.x, 16);
    b.drawChar(U'g');
    EXPECT_EQ(b.x, 20);
    EXPECT_EQ(b.y, 10);
    EXPECT_TRUE(shows({{{11, 12, 4, 6}, glyph('A').color}, {{16, 13, 3, 8}, glyph('g').color}}));
}

TEST_F(TextBoxTest, HalfScaleHalvesTheGlyphAndTruncatesTheAdvance) {
    TextBox b(canvas.renderer(), box, font, buffer);
    b.scale = 500;
    b.drawChar(U'W'); // 20 x 10 at offset (4, 2), advance 7
    EXPECT_EQ(b.x, 13);
    EXPECT_TRUE(shows({{{12, 11, 10, 5}, glyph('W').color}}));
}

TEST_F(TextBoxTest, ScaleValTruncatesTowardZero) {
    struct Case {
        int scale, a, expected;
    };
    const Case cases[] = {
        {1000, 7, 7},
        {500, 7, 3},
        {500, -7, -3},
        {1500, 7, 10},
        {250, -3, 0},
        {0, 999, 0},
        {999, 1, 0},
        {2000, -99, -198},
        // The product is a 32-bit one: 2,000,000 x 2,000 wraps to -294,967,296.
        {2'000'000, 2'000, -294'967},
    };
    TextBox b(canvas.renderer(), box, font, buffer);
    for (const Case& c : cases) {
        b.scale = c.scale;
        EXPECT_EQ(b.scaleVal(c.a), c.expected) << c.scale << " x " << c.a;
    }
}

TEST_F(TextBoxTest, MissingCharacterIsDrawnAsTheQuestionMark) {
    TextBox b(canvas.renderer(), box, font, buffer);
    EXPECT_EQ(fields(b.dataOf(U'Z')), fields(glyph('?').pos));
    EXPECT_EQ(fields(b.dataOf(0xFFFFFFFFu)), fields(glyph('?').pos));
    b.drawChar(U'Z');
    EXPECT_EQ(b.x, 15);
    EXPECT_TRUE(shows({{{10, 10, 4, 6}, glyph('?').color}}));
}

TEST_F(TextBoxTest, MissingCharacterWithoutQuestionMarkIsAnError) {
    font.data.erase('?');
    TextBox b(canvas.renderer(), box, font, buffer);
    EXPECT_THROW(b.drawChar(U'Z'), TextBoxError);
    EXPECT_EQ(b.x, 10);
    b.drawChar(U'A');
    EXPECT_EQ(b.x, 16);
}

TEST_F(TextBoxTest, NothingIsDrawnOnceThePenIsBelowTheBox) {
    // The box's top plus its height is still drawn on; one row further is not.
    struct Case {
        int y;
        bool drawn;
    };
    for (Case c : {Case{39, true}, Case{40, true}, Case{41, false}, Case{55, false}}) {
        SCOPED_TRACE(c.y);
        canvas.fill(black);
        {
            TextBox b(canvas.renderer(), box, font, buffer);
            b.y = c.y;
            pend(b, U"AA");
            b.flush();
            EXPECT_EQ(b.x, c.drawn ? 22 : 10);
            EXPECT_EQ(b.wordLength, 0u);
        }
        SDL_Rect ink = canvas.inkBounds();
        if (c.drawn) {
            EXPECT_EQ(ink.x, 11);
            EXPECT_EQ(ink.y, c.y + 2);
            EXPECT_EQ(ink.w, 10);
        } else {
            EXPECT_EQ(ink.w, 0);
        }
    }
}

TEST_F(TextBoxTest, FlushDrawsThePendingWordAndForgetsIt) {
    TextBox b(canvas.renderer(), box, font, buffer);
    // Only the first wordLength characters belong to the word.
    pend(b, U"A gW", 9);
    b.wordLength = 3;
    b.wordWidth = 13;
    b.lineHeight = 4;
    b.flush();
    EXPECT_EQ(b.x, 23);
    EXPECT_EQ(b.lineHeight, 9u);
    EXPECT_EQ(b.wordLength, 0u);
    EXPECT_EQ(b.wordWidth, 0u);
    EXPECT_EQ(b.wordHeight, 0u);
    EXPECT_TRUE(shows({{{11, 12, 4, 6}, glyph('A').color}, {{19, 13, 3, 8}, glyph('g').color}}));

    // A line already higher than the word keeps its height.
    pend(b, U"A", 5);
    b.flush();
    EXPECT_EQ(b.lineHeight, 9u);
}

TEST_F(TextBoxTest, FlushWithoutAWordOnlyRaisesTheLineHeight) {
    TextBox b(canvas.renderer(), box, font, buffer);
    b.drawImage(image, {0, 0, 6, 5});
    ASSERT_EQ(b.wordHeight, 9u);
    std::vector<Rgb> before = canvas.pixels();
    int x = b.x;
    b.flush();
    EXPECT_EQ(b.lineHeight, 9u);
    EXPECT_EQ(b.wordHeight, 0u);
    EXPECT_EQ(b.x, x);
    EXPECT_EQ(canvas.pixels(), before);
}

TEST_F(TextBoxTest, AdvanceLineStartsALineAsHighAsADescendingG) {
    struct Case {
        const char* what;
        int scale;
        bool withG;
        std::uint32_t newLineHeight;
    };
    const Case cases[] = {
        {"full size: g is 8 high at offset 3", 1000, true, 13},
        {"half size: 11 scaled to 5", 500, true, 7},
        {"no g in the font: the question mark, 6 high", 1000, false, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Font f = font;
        if (!c.withG) {
            f.data.erase('g');
        }
        TextBox b(canvas.renderer(), box, f, buffer);
        b.scale = c.scale;
        b.x = 30;
        b.lineHeight = 9;
        b.advanceLine();
        EXPECT_EQ(b.x, 10);
        EXPECT_EQ(b.y, 19);
        EXPECT_EQ(b.lineHeight, c.newLineHeight);
        b.advanceLine();
        EXPECT_EQ(b.y, 19 + static_cast<int>(c.newLineHeight));
    }
}

TEST_F(TextBoxTest, ImageThatFitsIsDrawnBesideThePen) {
    // The box's right edge is at 50; the image needs its width plus 2.
    struct Case {
        int penX;
        bool wraps;
    };
    for (Case c : {Case{20, false}, Case{42, false}, Case{43, true}}) {
        SCOPED_TRACE(c.penX);
        canvas.fill(black);
        TextBox b(canvas.renderer(), box, font, buffer);
        b.x = c.penX;
        b.y = 14;
        b.lineHeight = 10;
        b.wordHeight = 3;
        b.drawImage(image, {0, 0, 6, 5});
        int lineX = c.wraps ? 10 : c.penX;
        int lineY = c.wraps ? 24 : 14;
        EXPECT_EQ(b.x, lineX + 8);
        EXPECT_EQ(b.y, lineY);
        // The image's height plus 4 is now the pending height; the line took
        // the earlier pending height at the flush.
        EXPECT_EQ(b.wordHeight, 9u);
        EXPECT_EQ(b.lineHeight, c.wraps ? 13u : 10u);
        EXPECT_TRUE(shows({{{lineX + 1, lineY + 2, 6, 5}, imageColor}}));
    }
}

TEST_F(TextBoxTest, ImageDrawsThePendingWordFirstAndWrapsBelowIt) {
    TextBox b(canvas.renderer(), box, font, buffer);
    b.x = 34;
    pend(b, U"A", 12); // a word 12 high: the line becomes that high
    b.drawImage(image, {0, 0, 6, 5});
    // The word ends the pen at 40; the image takes 6 + 2 and fits. A second
    // one would end at 56, past the edge at 50, and goes to the next line,
    // 12 below: the word's height.
    EXPECT_EQ(b.x, 48);
    EXPECT_EQ(b.y, 10);
    b.drawImage(image, {0, 0, 6, 5});
    EXPECT_EQ(b.y, 22);
    EXPECT_EQ(b.x, 18);
    EXPECT_TRUE(shows({{{35, 12, 4, 6}, glyph('A').color},
                       {{41, 12, 6, 5}, imageColor},
                       {{11, 24, 6, 5}, imageColor}}));
}

TEST_F(TextBoxTest, PenMayReachButNotPassTheRightEdge) {
    // 'A' advances 6; the right edge of the box is at 50.
    struct Case {
        int penX;
        bool fits;
    };
    for (Case c : {Case{44, true}, Case{45, false}}) {
        SCOPED_TRACE(c.penX);
        TextBox b(canvas.renderer(), box, font, buffer);
        b.x = c.penX;
        if (c.fits) {
            b.drawChar(U'A');
            EXPECT_EQ(b.x, 50);
        } else {
            EXPECT_THROW(b.drawChar(U'A'), TextBoxError);
        }
    }
}

TEST_F(TextBoxTest, LeavingTheScopeDrawsThePendingWord) {
    {
        TextBox b(canvas.renderer(), box, font, buffer);
        pend(b, U"gA");
        EXPECT_EQ(canvas.inkBounds().w, 0);
    }
    EXPECT_TRUE(shows({{{10, 13, 3, 8}, glyph('g').color}, {{15, 12, 4, 6}, glyph('A').color}}));
}

TEST_F(TextBoxTest, ErrorOfTheLastFlushReachesTheCaller) {
    auto leaveWithWideWord = [&] {
        TextBox b(canvas.renderer(), box, font, buffer);
        pend(b, U"AAAAAAA"); // 7 x 6 = 42 > 40
    };
    EXPECT_THROW(leaveWithWideWord(), TextBoxError);
}

TEST_F(TextBoxTest, ErrorLeavingTheScopeKeepsItsOwnException) {
    // The last flush fails too, but the exception that leaves the scope is the
    // first one, and the program goes on.
    auto fail = [&] {
        TextBox b(canvas.renderer(), box, font, buffer);
        pend(b, U"AAAAAAA");
        throw std::runtime_error("first");
    };
    try {
        fail();
        ADD_FAILURE() << "no error";
    } catch (const TextBoxError& e) {
        ADD_FAILURE() << "the flush's error replaced the first: " << e.what();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "first");
    }
}
