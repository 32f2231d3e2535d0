/*
 * Tests cover the UI base layer: the default window state, a bare screen that ignores text and
 * stays current, box frames, alignment arithmetic, CharBuffer's 256-byte cap, and labels drawn in
 * the global font. Pixel tests draw into a Canvas and compare every pixel with a function that
 * gives the expected colour. Label tests open the font once for the suite and measure text with
 * it, so the expected positions follow the real glyph sizes. LabelTest's teardown sets `font` back
 * to null, so the default-state test holds whatever order the tests run in.
 */
#include "zarvo/ui/base.hpp"

#include "canvas.hpp"
#include "screens_fixture.hpp"

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace zarvo::ui;
using zarvo::testing::black;
using zarvo::testing::Canvas;
using zarvo::testing::inside;
using zarvo::testing::Rgb;

using BareLayer = zarvo::testing::BareScreen;

// These are the globals' values before any window or font exists.
TEST(UIStateTest, StartsWithDefaultWindowAndPointerInside) {
    EXPECT_EQ(screenWidth, 800);
    EXPECT_EQ(screenHeight, 600);
    EXPECT_TRUE(mouseInWindow);
    EXPECT_EQ(font, nullptr);
}

// A nextUI that returns the layer itself keeps that layer current. The second call shows that
// asking again does not change this.
TEST(UILayerTest, BareLayerIgnoresTextAndStaysCurrent) {
    auto layer = std::make_shared<BareLayer>();
    SDL_TextInputEvent ev{};
    ev.type = SDL_TEXTINPUT;
    ev.text[0] = 'a';
    layer->onTextInput(ev);
    EXPECT_EQ(layer->nextUI(), layer);
    EXPECT_EQ(layer->nextUI(), layer);
}

// ---- boxes --------------------------------------------------------------------------

TEST(BoxTest, UIBoxHasThreePixelFrameOutsideTheRectangle) {
    // The 100 x 50 face at (10, 10) is colorBg, wrapped in a 3-pixel colorBorderLo frame from (7,
    // 7) that is 106 x 56 (100 + 2 * 3), with black beyond.
    Canvas canvas(130, 80);
    drawUIBox(canvas.renderer(), {10, 10, 100, 50});
    EXPECT_TRUE(canvas.matches([](int x, int y) -> Rgb {
        if (inside({10, 10, 100, 50}, x, y)) {
            return colorBg;
        }
        if (inside({7, 7, 106, 56}, x, y)) {
            return colorBorderLo;
        }
        return black;
    }));
}

// A button has a one-pixel colorBorderHi border, and its face is colorFocus only when focused.
TEST(BoxTest, ButtonBoxFaceFollowsFocus) {
    for (bool focus : {false, true}) {
        SCOPED_TRACE(focus);
        Canvas canvas(40, 30);
        drawButtonBox(canvas.renderer(), {5, 5, 20, 10}, focus);
        EXPECT_TRUE(canvas.matches([focus](int x, int y) -> Rgb {
            if (inside({5, 5, 20, 10}, x, y)) {
                return focus ? colorFocus : colorFg;
            }
            if (inside({4, 4, 22, 12}, x, y)) {
                return colorBorderHi;
            }
            return black;
        }));
    }
}

// ---- alignment ----------------------------------------------------------------------

TEST(AlignmentTest, ComputeAlignedStart) {
    struct Case {
        Alignment a;
        int start, size, inner, expected;
    };
    // Centre is start + (size - inner) / 2, with C++ division truncating toward zero: 5 + 70 / 2 =
    // 40, and 0 + (10 - 15) / 2 = -2. End is start + size - inner: 0 + 10 - 15 = -5.
    const Case cases[] = {
        {Alignment::start, 5, 100, 30, 5},   {Alignment::end, 5, 100, 30, 75},
        {Alignment::center, 5, 100, 30, 40}, {Alignment::center, 0, 10, 3, 3}, // 3.5 truncated
        {Alignment::center, 0, 10, 15, -2}, // -2.5 truncated toward zero, not -3
        {Alignment::center, 10, 10, 15, 8}, // the same, shifted
        {Alignment::end, 0, 10, 15, -5},    // content wider than the span
        {Alignment::start, -7, 10, 15, -7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(computeAlignedStart(c.a, c.start, c.size, c.inner), c.expected)
            << "alignment " << static_cast<int>(c.a) << " start " << c.start << " size " << c.size
            << " inner " << c.inner;
    }
}

TEST(AlignmentDeathTest, InvalidAlignmentIsAnInternalError) {
    // An Alignment made from 3, a value none of the tested cases use, must abort with a message
    // containing "alignment".
    EXPECT_DEATH(computeAlignedStart(static_cast<Alignment>(3), 0, 10, 5), "alignment");
}

// ---- CharBuffer ---------------------------------------------------------------------

TEST(CharBufferTest, KeepsTheFirst256Bytes) {
    // Of 300 puts, the first 256 bytes are kept and the rest are dropped, not wrapped.
    CharBuffer b;
    for (int i = 0; i < 300; ++i) {
        b.put(static_cast<char>('a' + i % 26));
    }
    ASSERT_EQ(b.data().size(), 256u);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(b.data()[i], static_cast<char>('a' + i % 26)) << i;
    }
}

TEST(CharBufferTest, FormatAppendsAndResetEmpties) {
    CharBuffer b;
    // format appends just as write does, and reset empties the buffer for fresh appends.
    b.format("%s: %d", "IPS", 10);
    b.write(" / ");
    b.format("%s", "x");
    EXPECT_EQ(b.data(), "IPS: 10 / x");
    b.reset();
    EXPECT_EQ(b.data(), "");
    b.format("%s", "new");
    EXPECT_EQ(b.data(), "new");
}

TEST(CharBufferTest, FormatCutsAtCapacityEvenInsideACodePoint) {
    CharBuffer b;
    // With 255 bytes used, only the lead byte of the two-byte UTF-8 character fits. The buffer may
    // therefore end inside a code point.
    b.write(std::string(255, 'x'));
    b.format("%s", "\xc3\xa9 more"); // e acute: only its lead byte fits
    ASSERT_EQ(b.data().size(), 256u);
    EXPECT_EQ(b.data().back(), '\xc3');

    CharBuffer c;
    // A 400-byte formatted result is cut to the first 256 bytes.
    c.format("%s", std::string(400, 'y').c_str());
    EXPECT_EQ(c.data(), std::string(256, 'y'));
}

// ---- labels -------------------------------------------------------------------------

class LabelTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The font path is relative, so the suite must run from a directory that holds data/.
        ASSERT_EQ(TTF_Init(), 0) << SDL_GetError();
        font = TTF_OpenFont("data/inconsolata.ttf", 18);
        ASSERT_NE(font, nullptr) << SDL_GetError();
    }
    static void TearDownTestSuite() {
        TTF_CloseFont(font);
        font = nullptr;
    }

    // Size of `text` rendered in the UI font.
    static void textSize(const char* text, int& w, int& h) {
        // Measures with the same font and size that labels draw with.
        ASSERT_EQ(TTF_SizeUTF8(font, text, &w, &h), 0);
    }
};

// With no text, neither label kind draws anything, and the plain label never creates a texture.
TEST_F(LabelTest, EmptyLabelDrawsNothing) {
    Canvas canvas(50, 50);
    Label label(5, 5);
    label.draw(canvas.renderer());
    AlignedLabel aligned;
    aligned.rect = {0, 0, 50, 50};
    aligned.draw(canvas.renderer());
    EXPECT_EQ(label.renderedBuffer.texture, nullptr);
    EXPECT_TRUE(canvas.matches([](int, int) { return black; }));
}

TEST_F(LabelTest, LabelDrawsWhiteTextAtItsPosition) {
    Canvas canvas(120, 60);
    Label label(17, 11);
    label.charBuffer.format("%s", "Hello");
    label.draw(canvas.renderer());
    int w = 0, h = 0;
    textSize("Hello", w, h);
    EXPECT_TRUE(canvas.has(Rgb(255, 255, 255)));
    // The ink must lie inside the measured box at (17, 11). Its left edge is within 3 pixels
    // because "H" starts at the edge.
    SDL_Rect ink = canvas.inkBounds();
    EXPECT_GE(ink.x, 17);
    EXPECT_LT(ink.x, 17 + 3); // "H" starts at the left edge
    EXPECT_GE(ink.y, 11);
    EXPECT_LE(ink.x + ink.w, 17 + w);
    EXPECT_LE(ink.y + ink.h, 11 + h);
}

// An aligned label must land exactly where a plain label at the computed
// corner lands.
TEST_F(LabelTest, AlignedLabelPosition) {
    const char* text = "Abort";
    int w = 0, h = 0;
    textSize(text, w, h);
    const SDL_Rect rect{10, 5, 150, 40};
    struct Case {
        Alignment horizontal, vertical;
        int padding, x, y;
    };
    // Padding shrinks the rectangle on every side. For start with padding 3, x = 10 + 3 = 13, and
    // vertical centre gives 5 + 3 + (40 - 6 - h) / 2. For end with no padding, x = 160 - w. For
    // centre with padding 2, the span is 146 wide from 12, and vertical end gives 5 + 40 - 2 - h.
    const Case cases[] = {
        {Alignment::start, Alignment::center, 3, 13, 5 + 3 + (40 - 6 - h) / 2},
        {Alignment::end, Alignment::start, 0, 160 - w, 5},
        {Alignment::center, Alignment::end, 2, 12 + (146 - w) / 2, 43 - h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.padding);
        Canvas aligned(200, 60);
        AlignedLabel label;
        label.rect = rect;
        label.horizontalAlignment = c.horizontal;
        label.verticalAlignment = c.vertical;
        label.padding = c.padding;
        label.charBuffer.write(text);
        label.draw(aligned.renderer());

        Canvas plain(200, 60);
        Label reference(c.x, c.y);
        reference.charBuffer.write(text);
        reference.draw(plain.renderer());

        // Every pixel of the aligned drawing must equal the plain label's drawing.
        EXPECT_TRUE(aligned.matches([&](int x, int y) { return plain.at(x, y); }));
    }
}

// Text wider than its box is drawn past the box's right edge at 100.
TEST_F(LabelTest, AlignedLabelIsNotClippedToItsBox) {
    const char* text = "A fairly long text that is wider than the box";
    int w = 0, h = 0;
    textSize(text, w, h);
    ASSERT_GT(w, 100);
    Canvas canvas(400, 40);
    AlignedLabel label;
    label.rect = {0, 0, 100, 30};
    label.padding = 3;
    label.charBuffer.write(text);
    label.draw(canvas.renderer());
    EXPECT_GT(canvas.inkBounds().x + canvas.inkBounds().w, 100);
}

// Writing the same text again after reset must reuse the earlier texture rather than render a new
// one. An empty text after reset leaves no texture.
TEST_F(LabelTest, LabelTextIsRenderedOnlyWhenItChanges) {
    Canvas canvas(100, 40);
    Label label(0, 0);
    label.charBuffer.write("one");
    label.draw(canvas.renderer());
    SDL_Texture* first = label.renderedBuffer.texture;
    ASSERT_NE(first, nullptr);
    label.reset();
    label.charBuffer.write("one");
    label.draw(canvas.renderer());
    EXPECT_EQ(label.renderedBuffer.texture, first);
    label.reset();
    label.draw(canvas.renderer());
    EXPECT_EQ(label.renderedBuffer.texture, nullptr);
}
