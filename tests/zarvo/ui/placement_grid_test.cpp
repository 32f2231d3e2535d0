// The placement grid seen through the real ground picture: the grid is drawn
// before the world, so its dots show only where the ground lets them. Both
// kinds of dot must stand out from the ground and from each other, at the
// default zoom and zoomed in, and the ground must show nothing of its own
// that could pass for a dot.
#include "gameui_fixture.hpp"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

using namespace gameui_test;
using zarvo::testing::black;

namespace {

// SDL, the UI font and the canvas, with the run folder's own pictures.
class RealGroundEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        IMG_Init(IMG_INIT_PNG);
        ASSERT_EQ(TTF_Init(), 0);
        std::filesystem::current_path(ZORQUIL_RUN_DIR);
        zarvo::ui::font = TTF_OpenFont("data/inconsolata.ttf", 18);
        ASSERT_NE(zarvo::ui::font, nullptr) << TTF_GetError();
        gameui_test::Environment::canvas() = new Canvas(800, 600);
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new RealGroundEnvironment);

double luminance(Rgb c) {
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

// The darkest and the lightest of a set of pixels, with one of each.
struct Range {
    double low = 1e9;
    double high = -1e9;
    Rgb darkest;
    Rgb lightest;
    int count = 0;

    void add(Rgb c) {
        const double y = luminance(c);
        if (y < low) {
            low = y;
            darkest = c;
        }
        if (y > high) {
            high = y;
            lightest = c;
        }
        ++count;
    }
};

std::ostream& operator<<(std::ostream& os, const Range& r) {
    return os << r.count << " pixels, luminance " << r.low << " " << r.darkest << " to " << r.high
              << " " << r.lightest;
}

// How far apart the two kinds of dot and the ground must be, in luminance
// steps of 0 to 255: enough to tell them apart at a glance.
constexpr double clearMargin = 30.0;
// How much the ground itself may vary near the dots.
constexpr double groundSpread = 10.0;

struct ZoomCase {
    const char* name;
    int zoomExp;
    int cameraX, cameraY; // world point at the window's top-left corner
};

void PrintTo(const ZoomCase& c, std::ostream* os) {
    *os << c.name;
}

// Screen rows that hold the HUD's texts or the bottom bar.
bool underHUD(int screenY) {
    return screenY < 56 || screenY >= 520;
}

} // namespace

// The game screen over the real ground, drawn as the main loop draws it with
// the pointer resting over the bottom bar.
class GroundTest : public GameUITest {
  protected:
    void frame() {
        canvas().fill(black);
        ui->draw(canvas().renderer(), mouseAt(700, 560), keys);
    }
};

class PlacementGridTest : public GroundTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(PlacementGridTest, DotsStandOutFromTheGroundAndFromEachOther) {
    const ZoomCase& c = GetParam();
    addBuilding(320, 420, player(0));
    addBuilding(200, 420, player(0))->stunned = 40;
    ui->selectedAction = 1000; // Extractor, 16 units
    ui->camera.zoomExp = c.zoomExp;
    ui->camera.x = Num(c.cameraX);
    ui->camera.y = Num(c.cameraY);
    frame();
    const zarvo::Camera& cam = ui->camera;
    ASSERT_EQ(cam.x, Num(c.cameraX)) << "the view stays where it was put";

    Range ground, stunnedOnly, placeable;
    for (int cx = 0; cx < 50; ++cx) {
        for (int cy = 0; cy < 37; ++cy) {
            const Num px(16 * cx + 8);
            const Num py(16 * cy + 8);
            const bool now = zarvo::game::canBuild(world(), px, py, 16, player(0), false);
            const bool later = zarvo::game::canBuild(world(), px, py, 16, player(0), true);
            if (!later) {
                continue;
            }
            const SDL_Rect dot{cam.transformX(px), cam.transformY(py),
                               cam.transformSize(now ? 2 : 1), cam.transformSize(now ? 2 : 1)};
            // The ground around the dot, within a quarter cell of its centre,
            // one pixel clear of the dot.
            const int reach = cam.transformSize(4);
            const SDL_Rect around{dot.x - reach, dot.y - reach, dot.w + 2 * reach,
                                  dot.h + 2 * reach};
            if (around.x < 0 || around.x + around.w > 800 || underHUD(around.y) ||
                underHUD(around.y + around.h)) {
                continue;
            }
            for (int y = around.y; y < around.y + around.h; ++y) {
                for (int x = around.x; x < around.x + around.w; ++x) {
                    const bool onDot =
                        x >= dot.x && x < dot.x + dot.w && y >= dot.y && y < dot.y + dot.h;
                    const bool nextToDot = x >= dot.x - 1 && x <= dot.x + dot.w && y >= dot.y - 1 &&
                                           y <= dot.y + dot.h;
                    if (onDot) {
                        (now ? placeable : stunnedOnly).add(canvas().at(x, y));
                    } else if (!nextToDot) {
                        ground.add(canvas().at(x, y));
                    }
                }
            }
        }
    }
    ASSERT_GT(placeable.count, 8);
    ASSERT_GT(stunnedOnly.count, 8);
    ASSERT_GT(ground.count, 100);
    SCOPED_TRACE(::testing::Message() << "\nground: " << ground << "\nstunned-only dots: "
                                      << stunnedOnly << "\nplaceable dots: " << placeable);
    EXPECT_LE(ground.high - ground.low, groundSpread) << "a plain ground near the dots";
    EXPECT_GE(stunnedOnly.low - ground.high, clearMargin) << "dim dots stand out from the ground";
    EXPECT_GE(placeable.low - stunnedOnly.high, clearMargin)
        << "light dots stand out from the dim ones";
}

INSTANTIATE_TEST_SUITE_P(Zoom, PlacementGridTest,
                         ::testing::Values(ZoomCase{"DefaultZoom", 0, 0, 0},
                                           // 1.01^140: about 4 pixels a world unit
                                           ZoomCase{"FourTimes", 140, 120, 330}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a selection the map shows the ground alone: nothing on it may look
// like a dot of the grid, light or dark.
TEST_F(GroundTest, HasNoMarksOfItsOwn) {
    ui->camera.x = Num(0);
    ui->camera.y = Num(0);
    frame();
    Range ground;
    const std::vector<Rgb> pixels = canvas().pixels();
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            bool nearObstacle = false;
            for (const SDL_Rect& o : world().obstacles) {
                nearObstacle = nearObstacle ||
                               (x >= o.x - 1 && x <= o.x + o.w && y >= o.y - 1 && y <= o.y + o.h);
            }
            if (!underHUD(y) && !nearObstacle) {
                ground.add(pixels[static_cast<std::size_t>(y) * 800 + x]);
            }
        }
    }
    EXPECT_LE(ground.high - ground.low, groundSpread) << ground;
}
