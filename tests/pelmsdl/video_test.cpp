// Rectangle edge conventions, draw colour and fills, the texture copy family
// and texture helpers, checked by reading pixels back from a software
// renderer under the dummy video driver.
#include "pelmsdl/system.hpp"
#include "pelmsdl/video.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using pelmsdl::Color3;
using pelmsdl::Color4;

// Compares all four fields, so EXPECT_TRUE can check whole rectangles while show prints them on
// failure.
bool sameRect(SDL_Rect a, SDL_Rect b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// Formats a rectangle as "{x, y, w, h}" for failure messages.
std::string show(SDL_Rect r) {
    return "{" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) +
           ", " + std::to_string(r.h) + "}";
}

// ---- rectangles ---------------------------------------------------------------

TEST(PelmsdlRect, EdgesAreInclusive) {
    // right and bottom give the last pixel inside, x + w - 1. For {5, 7, 3, 4} that is 5 + 3 - 1 =
    // 7 and 7 + 4 - 1 = 10, while width and height return w and h unchanged.
    const SDL_Rect r{0, 0, 10, 10};
    EXPECT_EQ(pelmsdl::right(r), 9);
    EXPECT_EQ(pelmsdl::bottom(r), 9);
    EXPECT_EQ(pelmsdl::right(SDL_Rect{5, 7, 3, 4}), 7);
    EXPECT_EQ(pelmsdl::bottom(SDL_Rect{5, 7, 3, 4}), 10);
    EXPECT_EQ(pelmsdl::width(SDL_Rect{5, 7, 3, 4}), 3);
    EXPECT_EQ(pelmsdl::height(SDL_Rect{5, 7, 3, 4}), 4);
}

TEST(PelmsdlRect, Contains) {
    struct Case {
        SDL_Rect r;
        int x, y;
        bool expected;
    };
    // For {0, 0, 10, 10}, coordinate 9 is inside and 10 or -1 is outside on either axis. A zero
    // width holds no pixel, even at its own origin, while a 1 x 1 rectangle holds exactly its
    // origin.
    const Case cases[] = {
        {{0, 0, 10, 10}, 0, 0, true},    {{0, 0, 10, 10}, 9, 9, true},
        {{0, 0, 10, 10}, 10, 5, false},  {{0, 0, 10, 10}, 5, 10, false},
        {{0, 0, 10, 10}, -1, 5, false},  {{0, 0, 10, 10}, 5, -1, false},
        {{20, 30, 5, 5}, 24, 34, true},  {{20, 30, 5, 5}, 19, 30, false},
        {{20, 30, 0, 5}, 20, 30, false}, {{20, 30, 1, 1}, 20, 30, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pelmsdl::contains(c.r, c.x, c.y), c.expected)
            << show(c.r) << " at (" << c.x << ", " << c.y << ")";
    }
}

TEST(PelmsdlRect, Collide) {
    struct Case {
        SDL_Rect a, b;
        bool expected;
    };
    // Edges are inclusive, so right({0, 0, 10, 10}) is 9, which lies below the other's x of 10. In
    // the last two cases, width 5 from -5 ends at column -1, while width 6 ends at column 0.
    const Case cases[] = {
        {{0, 0, 10, 10}, {10, 0, 10, 10}, false}, // touching on the right edge
        {{10, 0, 10, 10}, {0, 0, 10, 10}, false}, // touching on the left edge
        {{0, 0, 10, 10}, {0, 10, 10, 10}, false}, // touching below
        {{0, 10, 10, 10}, {0, 0, 10, 10}, false}, // touching above
        {{0, 0, 10, 10}, {9, 9, 5, 5}, true},     // one shared pixel
        {{9, 9, 5, 5}, {0, 0, 10, 10}, true},
        {{5, 5, 0, 10}, {0, 0, 10, 10}, true}, // zero width still collides inside
        {{0, 0, 10, 10}, {2, 2, 3, 3}, true},  // contained
        {{0, 0, 10, 10}, {20, 20, 3, 3}, false},
        {{0, 0, 10, 10}, {-5, 3, 5, 2}, false}, // ends one column before
        {{0, 0, 10, 10}, {-5, 3, 6, 2}, true},  // reaches column 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pelmsdl::collide(c.a, c.b), c.expected) << show(c.a) << " vs " << show(c.b);
    }
}

TEST(PelmsdlRect, OverlapSubrectAbsolute) {
    struct Case {
        const char* what;
        SDL_Rect result, expected;
    };
    // overlap is not clamped: rectangles apart give x 20 and width 10 - 20 = -10, and touching
    // ones give width 0. subrect cuts the child to the parent's size in relative terms: {10, 5,
    // 100, 100} in a 50 x 20 parent keeps 50 - 10 = 40 by 20 - 5 = 15. absolute adds the parent's
    // origin, 100 + 10 and 100 + 5, and absoluteSubrect does the cut and then the shift.
    const Case cases[] = {
        {"overlap apart", pelmsdl::overlap({0, 0, 10, 10}, {20, 0, 5, 5}), {20, 0, -10, 5}},
        {"overlap crossing", pelmsdl::overlap({0, 0, 10, 10}, {5, 3, 10, 10}), {5, 3, 5, 7}},
        {"overlap inside", pelmsdl::overlap({0, 0, 10, 10}, {2, 2, 3, 3}), {2, 2, 3, 3}},
        {"overlap touching", pelmsdl::overlap({0, 0, 10, 10}, {10, 0, 5, 5}), {10, 0, 0, 5}},
        {"subrect cut", pelmsdl::subrect({100, 100, 50, 20}, {10, 5, 100, 100}), {10, 5, 40, 15}},
        {"subrect inside", pelmsdl::subrect({100, 100, 50, 20}, {10, 5, 20, 10}), {10, 5, 20, 10}},
        // Left of the origin: x is clamped, but the part left of it is not
        // taken from the width.
        {"subrect negative x", pelmsdl::subrect({100, 100, 50, 20}, {-5, 2, 30, 4}), {0, 2, 30, 4}},
        {"subrect negative x wide",
         pelmsdl::subrect({100, 100, 50, 20}, {-5, -3, 80, 40}),
         {0, 0, 50, 20}},
        {"absolute", pelmsdl::absolute({100, 100, 50, 20}, {10, 5, 40, 15}), {110, 105, 40, 15}},
        {"absoluteSubrect",
         pelmsdl::absoluteSubrect({100, 100, 50, 20}, {10, 5, 100, 100}),
         {110, 105, 40, 15}},
        {"absoluteSubrect negative",
         pelmsdl::absoluteSubrect({100, 100, 50, 20}, {-5, -3, 8, 9}),
         {100, 100, 8, 9}},
    };
    // Each case is labelled, so one failure names its operation.
    for (const Case& c : cases) {
        EXPECT_TRUE(sameRect(c.result, c.expected))
            << c.what << ": " << show(c.result) << " expected " << show(c.expected);
    }
}

// Sums and differences of extreme coordinates wrap as 32-bit signed integers
// (and are no undefined behaviour, which the sanitizer build would report).
TEST(PelmsdlRect, ExtremeCoordinatesWrap) {
    constexpr int maxInt = std::numeric_limits<int>::max();
    constexpr int minInt = std::numeric_limits<int>::min();
    // maxInt + 2 - 1 wraps to minInt.
    EXPECT_EQ(pelmsdl::right(SDL_Rect{maxInt, 0, 2, 1}), minInt);
    // minInt + 0 - 1 wraps to maxInt.
    EXPECT_EQ(pelmsdl::bottom(SDL_Rect{0, minInt, 1, 0}), maxInt);
    // The last pixel is maxInt + 1 - 1 = maxInt, so the single pixel at the top of the range still
    // counts as inside.
    EXPECT_TRUE(pelmsdl::contains(SDL_Rect{maxInt, maxInt, 1, 1}, maxInt, maxInt));
    // right(a) wraps below b.x, so the two count as apart.
    EXPECT_FALSE(pelmsdl::collide(SDL_Rect{maxInt, 0, 2, 10}, SDL_Rect{0, 0, 10, 10}));

    struct Case {
        const char* what;
        SDL_Rect result, expected;
    };
    // The expected values are the wrapped results: subrect's width is what 10 - minInt wraps to,
    // minInt + 10, and absolute turns maxInt + 1 into minInt and minInt - 1 into maxInt.
    const Case cases[] = {
        {"overlap past the end",
         pelmsdl::overlap({maxInt - 4, 0, 10, 10}, {0, 0, 10, 10}),
         {maxInt - 4, 0, 10, 10}},
        {"subrect far left",
         pelmsdl::subrect({0, 0, 10, 10}, {minInt, 0, 5, 5}),
         {0, 0, minInt + 10, 5}},
        {"absolute",
         pelmsdl::absolute({maxInt, minInt, 1, 1}, {1, -1, 2, 3}),
         {minInt, maxInt, 2, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(sameRect(c.result, c.expected))
            << c.what << ": " << show(c.result) << " expected " << show(c.expected);
    }
}

// ---- frame time ----------------------------------------------------------------

TEST(PelmsdlFramePeriod, FromTheRefreshRateOr60) {
    using std::chrono::nanoseconds;
    struct Case {
        int rate;
        long long period; // ns
    };
    // The period is 1e9 ns divided by the rate and truncated: 1e9 / 144 = 6944444.4 gives 6944444,
    // and 1e9 / 75 gives 13333333. A rate of 0 or below falls back to 60 Hz, 16666666 ns.
    for (Case c : {Case{60, 16666666}, Case{144, 6944444}, Case{75, 13333333}, Case{0, 16666666},
                   Case{-1, 16666666}}) {
        EXPECT_EQ(pelmsdl::framePeriod(c.rate), nanoseconds(c.period)) << c.rate;
    }
}

// A renderer whose display tells no rate: one without a window, or a window
// of the dummy driver, which reports none.
TEST(PelmsdlFramePeriod, UnknownRateCountsAs60) {
    // This test is not in the fixture, so it initialises video itself and pairs the call with
    // SDL_Quit at the end.
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    const std::chrono::nanoseconds sixtieth(16666666);
    // A null renderer yields the 60 Hz period rather than failing.
    EXPECT_EQ(pelmsdl::framePeriod(static_cast<SDL_Renderer*>(nullptr)), sixtieth);

    // A software renderer onto a surface has no window, so no display rate can be found.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    SDL_Renderer* offWindow = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(offWindow, nullptr) << SDL_GetError();
    EXPECT_EQ(pelmsdl::framePeriod(offWindow), sixtieth);
    SDL_DestroyRenderer(offWindow);
    SDL_FreeSurface(surface);

    SDL_Window* window = pelmsdl::createCenteredWindow("test", 20, 20, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_Renderer* renderer = pelmsdl::createRenderer(window, SDL_RENDERER_PRESENTVSYNC);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    SDL_DisplayMode mode{};
    ASSERT_EQ(SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode), 0);
    // The expectation is derived from the display's own refresh_rate, so it holds whether the
    // driver reports a rate or 0.
    EXPECT_EQ(pelmsdl::framePeriod(renderer), pelmsdl::framePeriod(mode.refresh_rate));
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
}

// ---- rendering fixture --------------------------------------------------------

constexpr int kWidth = 80;
constexpr int kHeight = 48;
// These are ARGB8888 words with alpha in the top byte, matching the format readPixels asks for;
// all three are opaque.
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlue = 0xFF0000FF;

// Each test gets a fresh SDL, a kWidth x kHeight window and a software renderer cleared to black,
// the background that expectImage assumes.
class PelmsdlRender : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = pelmsdl::createCenteredWindow("test", kWidth, kHeight, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        // A software renderer draws into memory, which readPixels reads back through
        // SDL_RenderReadPixels.
        renderer = pelmsdl::createRenderer(window, SDL_RENDERER_SOFTWARE);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        clear();
    }

    // A failed ASSERT in SetUp returns early and can leave these null, and TearDown still runs,
    // hence the checks.
    void TearDown() override {
        if (renderer != nullptr) {
            SDL_DestroyRenderer(renderer);
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_Quit();
    }

    void clear() {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
    }

    // The whole target as 0xAARRGGBB words, row by row.
    std::vector<std::uint32_t> readPixels() {
        // Rows are packed at 4 bytes per pixel, so pixel (x, y) is at index y * kWidth + x. A
        // failed read is reported but still returns the zero-filled buffer.
        std::vector<std::uint32_t> pixels(kWidth * kHeight);
        EXPECT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                                       kWidth * 4),
                  0)
            << SDL_GetError();
        return pixels;
    }

    // A 30 x 12 texture for `r`: the left 15 columns red, the right 15 blue.
    static SDL_Texture* makeTwoColourTexture(SDL_Renderer* r) {
        SDL_Texture* t =
            SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 30, 12);
        // Returns null so the caller's ASSERT can show SDL_GetError.
        if (t == nullptr) {
            return nullptr;
        }
        std::vector<std::uint32_t> pixels(30 * 12);
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 30; ++x) {
                // Columns 0 to 14 are red and 15 to 29 blue.
                pixels[y * 30 + x] = x < 15 ? kRed : kBlue;
            }
        }
        // The pitch is 30 columns of 4 bytes.
        SDL_UpdateTexture(t, nullptr, pixels.data(), 30 * 4);
        return t;
    }

    struct Fill {
        SDL_Rect rect;
        std::uint32_t colour;
    };

    // Every pixel must have the colour of the last fill that covers it, or be
    // black. Reports at most a few mismatches.
    void expectImage(const std::vector<Fill>& fills, const std::string& what) {
        const std::vector<std::uint32_t> pixels = readPixels();
        int mismatches = 0;
        // Both loops stop after five mismatches, so a wholly wrong image reports five failures,
        // not 3840.
        for (int y = 0; y < kHeight && mismatches < 5; ++y) {
            for (int x = 0; x < kWidth && mismatches < 5; ++x) {
                std::uint32_t expected = kBlack;
                // A later fill replaces an earlier one, so the list is in painting order.
                for (const Fill& f : fills) {
                    // The ends are exclusive, x + w, unlike the inclusive pelmsdl::right.
                    if (x >= f.rect.x && x < f.rect.x + f.rect.w && y >= f.rect.y &&
                        y < f.rect.y + f.rect.h) {
                        expected = f.colour;
                    }
                }
                if (pixels[y * kWidth + x] != expected) {
                    ++mismatches;
                    ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << std::hex
                                  << pixels[y * kWidth + x] << ", expected " << expected;
                }
            }
        }
    }

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
};

// Captureless lambdas convert to these function pointers. Each form must return the renderer it
// was given, which lets calls chain as in fillRect(setColor(...)).
TEST_F(PelmsdlRender, SetColorForms) {
    struct Case {
        const char* what;
        SDL_Renderer* (*set)(SDL_Renderer*);
        Uint8 r, g, b, a;
    };
    const Case cases[] = {
        {"three bytes",
         [](SDL_Renderer* d) {
             // The three-value forms give alpha 255.
             return pelmsdl::setColor(d, {10, 20, 30});
         },
         10, 20, 30, 255},
        {"four bytes",
         [](SDL_Renderer* d) {
             return pelmsdl::setColor(d, Color4{40, 50, 60, 70});
         },
         40, 50, 60, 70},
        {"separate three", [](SDL_Renderer* d) { return pelmsdl::setColor(d, 1, 2, 3); }, 1, 2, 3,
         255},
        {"separate four", [](SDL_Renderer* d) { return pelmsdl::setColor(d, 4, 5, 6, 7); }, 4, 5, 6,
         7},
    };
    for (const Case& c : cases) {
        // Every channel is reset to 99 first, so a form that left the colour untouched cannot pass
        // on the previous case's values.
        SDL_SetRenderDrawColor(renderer, 99, 99, 99, 99);
        EXPECT_EQ(c.set(renderer), renderer) << c.what;
        Uint8 r = 0, g = 0, b = 0, a = 0;
        ASSERT_EQ(SDL_GetRenderDrawColor(renderer, &r, &g, &b, &a), 0);
        EXPECT_EQ(r, c.r) << c.what;
        EXPECT_EQ(g, c.g) << c.what;
        EXPECT_EQ(b, c.b) << c.what;
        EXPECT_EQ(a, c.a) << c.what;
    }
}

TEST_F(PelmsdlRender, FillRectCoversExactlyTheRectangle) {
    // setColor's returned renderer is passed straight to fillRect.
    pelmsdl::fillRect(pelmsdl::setColor(renderer, Color3{255, 0, 0}), SDL_Rect{3, 4, 10, 5});
    expectImage({{{3, 4, 10, 5}, kRed}}, "fill");
}

TEST_F(PelmsdlRender, RenderCopyForms) {
    SDL_Texture* t = makeTwoColourTexture(renderer);
    ASSERT_NE(t, nullptr) << SDL_GetError();

    // The right half of the 30 x 12 texture, columns 15 to 29.
    const SDL_Rect blueHalf{15, 0, 15, 12};
    struct Case {
        const char* what;
        void (*copy)(SDL_Renderer*, SDL_Texture*, const SDL_Rect&);
        std::vector<Fill> expected;
    };
    // At x, y the texture keeps its 30 x 12 size, so red covers columns 7 to 21 and blue 22 to 36.
    // Into a 60 x 24 rectangle each 15-column half stretches to 30, so blue starts at 2 + 30 = 32.
    const Case cases[] = {
        {"whole texture at x, y",
         [](SDL_Renderer* r, SDL_Texture* t, const SDL_Rect&) { pelmsdl::renderCopy(r, t, 7, 9); },
         {{{7, 9, 15, 12}, kRed}, {{22, 9, 15, 12}, kBlue}}},
        {"whole texture into rectangle",
         [](SDL_Renderer* r, SDL_Texture* t, const SDL_Rect&) {
             pelmsdl::renderCopy(r, t, SDL_Rect{2, 3, 60, 24});
         },
         {{{2, 3, 30, 24}, kRed}, {{32, 3, 30, 24}, kBlue}}},
        {"whole texture into pointer",
         [](SDL_Renderer* r, SDL_Texture* t, const SDL_Rect&) {
             const SDL_Rect dst{1, 1, 60, 12};
             pelmsdl::renderCopy(r, t, &dst);
         },
         {{{1, 1, 30, 12}, kRed}, {{31, 1, 30, 12}, kBlue}}},
        {"source rectangle to x, y",
         [](SDL_Renderer* r, SDL_Texture* t, const SDL_Rect& src) {
             pelmsdl::renderCopy(r, t, src, 40, 20);
         },
         {{{40, 20, 15, 12}, kBlue}}},
        {"source pointer to x, y",
         [](SDL_Renderer* r, SDL_Texture* t, const SDL_Rect& src) {
             pelmsdl::renderCopy(r, t, &src, 5, 30);
         },
         {{{5, 30, 15, 12}, kBlue}}},
        {"source rectangle stretched",
         [](SDL_Renderer* r, SDL_Texture* t, const SDL_Rect& src) {
             pelmsdl::renderCopy(r, t, src, SDL_Rect{10, 10, 30, 24});
         },
         {{{10, 10, 30, 24}, kBlue}}},
        {"pointers",
         [](SDL_Renderer* r, SDL_Texture* t, const SDL_Rect& src) {
             const SDL_Rect dst{0, 0, 15, 6};
             pelmsdl::renderCopy(r, t, &src, &dst);
         },
         {{{0, 0, 15, 6}, kBlue}}},
        {"null pointers fill the target",
         [](SDL_Renderer* r, SDL_Texture* t, const SDL_Rect&) {
             // Null source and destination stretch the whole texture over the 80 x 48 target,
             // giving each half 40 columns.
             pelmsdl::renderCopy(r, t, nullptr, nullptr);
         },
         {{{0, 0, kWidth / 2, kHeight}, kRed}, {{kWidth / 2, 0, kWidth / 2, kHeight}, kBlue}}},
    };
    for (const Case& c : cases) {
        // Clearing before each case keeps one case's pixels out of the next comparison.
        clear();
        c.copy(renderer, t, blueHalf);
        expectImage(c.expected, c.what);
    }
    SDL_DestroyTexture(t);
}

TEST_F(PelmsdlRender, TextureSize) {
    SDL_Texture* t = makeTwoColourTexture(renderer);
    ASSERT_NE(t, nullptr) << SDL_GetError();
    EXPECT_EQ(pelmsdl::width(t), 30);
    EXPECT_EQ(pelmsdl::height(t), 12);
    SDL_DestroyTexture(t);
}

// Runs `action`, which must raise SDLException carrying SDL's error text of
// that moment.
template <typename F> void expectSdlFailure(F action, const char* what) {
    // SDL's error is cleared first, so the text compared below must come from this action's
    // failure and not from an earlier call.
    SDL_ClearError();
    try {
        action();
        // Reached only when action returned normally.
        ADD_FAILURE() << what << ": no exception";
    } catch (const pelmsdl::SDLException& e) {
        // The message must be non-empty and equal SDL's error text at the moment of the catch.
        EXPECT_STRNE(e.what(), "") << what;
        EXPECT_STREQ(e.what(), SDL_GetError()) << what;
    }
}

TEST_F(PelmsdlRender, RejectedCopiesAndQueriesRaise) {
    // A texture made for another renderer is refused by SDL_RenderCopy with -1.
    SDL_Surface* otherTarget =
        SDL_CreateRGBSurfaceWithFormat(0, 40, 40, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(otherTarget, nullptr);
    // A second software renderer on its own surface, so the texture below belongs to a renderer
    // other than the fixture's.
    SDL_Renderer* other = SDL_CreateSoftwareRenderer(otherTarget);
    ASSERT_NE(other, nullptr) << SDL_GetError();
    SDL_Texture* foreign = makeTwoColourTexture(other);
    ASSERT_NE(foreign, nullptr) << SDL_GetError();

    expectSdlFailure([&] { pelmsdl::renderCopy(renderer, foreign, nullptr, nullptr); },
                     "foreign texture, pointers");
    expectSdlFailure([&] { pelmsdl::renderCopy(renderer, foreign, 7, 9); },
                     "foreign texture, x, y");
    expectSdlFailure(
        [&] {
            pelmsdl::renderCopy(renderer, foreign, SDL_Rect{0, 0, 5, 5});
        },
        "foreign texture, rectangle");
    // Nothing was drawn by the refused copies.
    expectImage({}, "after refused copies");

    // A null texture fails the size query of the whole-texture forms.
    expectSdlFailure([&] { pelmsdl::renderCopy(renderer, nullptr, 0, 0); }, "null texture copy");
    // The cast picks the texture overload for a null argument.
    expectSdlFailure([&] { pelmsdl::width(static_cast<SDL_Texture*>(nullptr)); }, "width");
    expectSdlFailure([&] { pelmsdl::height(static_cast<SDL_Texture*>(nullptr)); }, "height");

    // The texture is destroyed before its renderer, and the renderer before its surface.
    SDL_DestroyTexture(foreign);
    SDL_DestroyRenderer(other);
    SDL_FreeSurface(otherTarget);
}

TEST_F(PelmsdlRender, FromSurface) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 6, 4, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 0, 255, 255));
    SDL_Texture* t = pelmsdl::fromSurface(renderer, s);
    ASSERT_NE(t, nullptr);
    // The surface is freed before the texture is used; the texture keeps the surface's 6 x 4 size
    // and blue fill.
    pelmsdl::free(s);
    EXPECT_EQ(pelmsdl::width(t), 6);
    EXPECT_EQ(pelmsdl::height(t), 4);
    pelmsdl::renderCopy(renderer, t, 1, 2);
    expectImage({{{1, 2, 6, 4}, kBlue}}, "texture from surface");
    SDL_DestroyTexture(t);

    // A null surface must raise SDLException carrying SDL's error text.
    expectSdlFailure([&] { pelmsdl::fromSurface(renderer, nullptr); }, "null surface");
}

} // namespace
