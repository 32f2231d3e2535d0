// Value bars. The bar texture comes from the texture cache, which keeps it for
// the life of the process, so every test draws with one renderer that lives as
// long as the cache. The tests swap in a texture of known slices: a left cap
// of shade 255, a middle of shade 200 and a right cap of shade 150.
#include "zarvo/ui/base.hpp"

#include "canvas.hpp"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace zarvo;
using namespace zarvo::ui;
using zarvo::testing::black;
using zarvo::testing::Canvas;
using zarvo::testing::inside;
using zarvo::testing::Rgb;

namespace fs = std::filesystem;

namespace {

constexpr int leftShade = 255;
constexpr int middleShade = 200;
constexpr int rightShade = 150;

// Writes a 28 x 26 opaque bar of the three shades to dir/data/bar_white.png.
void writeSliceTexture(const fs::path& dir) {
    fs::create_directories(dir / "data");
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 28, 26, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(s, nullptr);
    for (int x = 0; x < 28; ++x) {
        Uint8 v = x < 6 ? leftShade : (x < 22 ? middleShade : rightShade);
        SDL_Rect column{x, 0, 1, 26};
        SDL_FillRect(s, &column, SDL_MapRGBA(s->format, v, v, v, 255));
    }
    ASSERT_EQ(IMG_SavePNG(s, (dir / "data" / "bar_white.png").c_str()), 0) << SDL_GetError();
    SDL_FreeSurface(s);
}

Uint8 tint(int shade, int mod) {
    return static_cast<Uint8>(shade * mod / 255);
}

} // namespace

class BarTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char templ[] = "/tmp/zorquil_bar_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        writeSliceTexture(dir);
        canvas = new Canvas(140, 60);
        // Load the texture once from the folder with the known slices.
        fs::path previous = fs::current_path();
        fs::current_path(dir);
        drawBar(canvas->renderer(), Camera{}, Num(0), Num(0), Num(20), Num(10), 1, 1,
                {255, 255, 255});
        fs::current_path(previous);
    }
    static void TearDownTestSuite() {
        // The renderer stays: the cached texture belongs to it.
        fs::remove_all(dir);
    }
    void SetUp() override { canvas->fill(black); }

    // The expected bar from (x, y): width and height in pixels, the value
    // bar covering its first `valueWidth` columns.
    static Rgb expectedBar(int px, int py, SDL_Rect bar, int valueWidth, Rgb color) {
        if (!inside(bar, px, py)) {
            return black;
        }
        int col = px - bar.x;
        int shade = col < 6 ? leftShade : (col < bar.w - 6 ? middleShade : rightShade);
        if (col < valueWidth) {
            return Rgb(tint(shade, color.r), tint(shade, color.g), tint(shade, color.b));
        }
        Uint8 grey = tint(shade, 80);
        return Rgb(grey, grey, grey);
    }

    static fs::path dir;
    static Canvas* canvas;
};

fs::path BarTest::dir;
Canvas* BarTest::canvas = nullptr;

TEST_F(BarTest, ValueCoversTheBackgroundUpToItsShare) {
    // A bar of 100 x 20 world units at (10, 5), camera at the origin, scale 1.
    struct Case {
        int num, denom, valueWidth;
    };
    const Case cases[] = {
        {0, 10, 0},    // background only
        {1, 200, 0},   // half a pixel maps to none
        {1, 50, 2},    // inside the left cap
        {3, 50, 6},    // exactly the left cap
        {1, 2, 50},    // into the middle
        {97, 100, 97}, // into the right cap
        {10, 10, 100}, // full
        {25, 10, 100}, // beyond the maximum: still the full bar, no more
        {-5, 10, 0},   // negative: nothing
    };
    const Rgb red(255, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.num << " / " << c.denom);
        canvas->fill(black);
        drawBar(canvas->renderer(), Camera{}, Num(10), Num(5), Num(100), Num(20), c.num, c.denom,
                {255, 0, 0});
        EXPECT_TRUE(canvas->matches([&](int x, int y) {
            return expectedBar(x, y, {10, 5, 100, 20}, c.valueWidth, red);
        }));
    }
}

TEST_F(BarTest, HeightIsCappedAt30Pixels) {
    drawBar(canvas->renderer(), Camera{}, Num(10), Num(5), Num(100), Num(50), 1, 1, {0, 255, 0});
    EXPECT_TRUE(canvas->matches([&](int x, int y) {
        return expectedBar(x, y, {10, 5, 100, 30}, 100, Rgb(0, 255, 0));
    }));
}

TEST_F(BarTest, DrawsThroughTheCamera) {
    Camera cam;
    cam.x = Num(-20);
    cam.y = Num(4);
    cam.zoomExp = 10; // scale 1131 / 1024
    // x: int(1.1045 * 30) = 33; y: int(1.1045 * 6) = 6; width int(50 * 1.1045) = 55;
    // height int(10 * 1.1045) = 11; value int(25 * 1.1045) = 27.
    drawBar(canvas->renderer(), cam, Num(10), Num(10), Num(50), Num(10), 1, 2, {0, 0, 255});
    EXPECT_TRUE(canvas->matches([&](int x, int y) {
        return expectedBar(x, y, {33, 6, 55, 11}, 27, Rgb(0, 0, 255));
    }));
}

TEST(BarArtTest, BarTextureHasThreeSlicesOf28By26) {
    SDL_Surface* s = IMG_Load("data/bar_white.png");
    ASSERT_NE(s, nullptr) << SDL_GetError();
    EXPECT_EQ(s->w, 28);
    EXPECT_EQ(s->h, 26);
    SDL_FreeSurface(s);
}

TEST_F(BarTest, BarNarrowerThanItsCapsOverlapsThem) {
    // 8 pixels wide: the left cap takes columns 10-15, the middle gets a
    // negative width and draws nothing (SDL does not reject it), and the right
    // cap starts at 10 + 8 - 6 = 12, over the left cap.
    drawBar(canvas->renderer(), Camera{}, Num(10), Num(5), Num(8), Num(20), 1, 1, {255, 255, 255});
    EXPECT_TRUE(canvas->matches([&](int x, int y) -> Rgb {
        if (!inside({10, 5, 8, 20}, x, y)) {
            return black;
        }
        const Uint8 shade = x < 12 ? leftShade : rightShade;
        return Rgb(shade, shade, shade);
    }));
}
