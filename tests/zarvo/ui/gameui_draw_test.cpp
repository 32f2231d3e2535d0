// The game screen's drawing: map area, placement grid, bars, activation hint,
// placement preview, money box, bottom bar, action-bar buttons and the
// selector brackets, read back from the software renderer.
#include "gameui_fixture.hpp"

#include <ostream>
#include <string>
#include <vector>

using namespace gameui_test;
using zarvo::testing::black;
using zarvo::testing::inside;
using zarvo::ui::colorBg;
using zarvo::ui::colorBorderLo;
using zarvo::ui::drawSelector;

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new Environment);

const Rgb selectorColor{240, 240, 240};
const Rgb gridPlaceable{200, 200, 200};
const Rgb gridStunnedOnly{120, 120, 120};
const Rgb previewRed{255, 50, 50};
const Rgb previewYellow{255, 255, 50};
const Rgb previewGreen{50, 255, 50};
const Rgb healthGreen{0, 255, 0};
const Rgb developmentWhite{255, 255, 255};
const Rgb barBackground{80, 80, 80};

// A pointer over the bottom bar, away from its buttons and the edge zones.
constexpr int idleX = 700;
constexpr int idleY = 560;

// r cut to the canvas.
SDL_Rect clipped(const Canvas& canvas, SDL_Rect r) {
    const SDL_Rect whole{0, 0, canvas.width(), canvas.height()};
    SDL_Rect out{0, 0, 0, 0};
    SDL_IntersectRect(&r, &whole, &out);
    return out;
}

// Pixels in r of a colour other than the given ones.
int countOther(const Canvas& canvas, SDL_Rect r, const std::vector<Rgb>& allowed) {
    r = clipped(canvas, r);
    const std::vector<Rgb> pixels = canvas.pixels();
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y) {
        for (int x = r.x; x < r.x + r.w; ++x) {
            const Rgb p = pixels[static_cast<std::size_t>(y) * canvas.width() + x];
            bool ok = false;
            for (Rgb a : allowed) {
                ok = ok || p == a;
            }
            n += ok ? 0 : 1;
        }
    }
    return n;
}

// Pixels in r of a clearly red hue: the local player's unit colour.
int countReddish(const Canvas& canvas, SDL_Rect r) {
    r = clipped(canvas, r);
    const std::vector<Rgb> pixels = canvas.pixels();
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y) {
        for (int x = r.x; x < r.x + r.w; ++x) {
            const Rgb p = pixels[static_cast<std::size_t>(y) * canvas.width() + x];
            n += (p.r > 100 && p.r > 2 * p.g && p.r > 2 * p.b) ? 1 : 0;
        }
    }
    return n;
}

int countColor(const Canvas& canvas, SDL_Rect r, Rgb c) {
    r = clipped(canvas, r);
    const std::vector<Rgb> pixels = canvas.pixels();
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y) {
        for (int x = r.x; x < r.x + r.w; ++x) {
            n += pixels[static_cast<std::size_t>(y) * canvas.width() + x] == c ? 1 : 0;
        }
    }
    return n;
}

Rgb dim(Rgb c) {
    return Rgb(static_cast<std::uint8_t>(c.r * 128 / 255),
               static_cast<std::uint8_t>(c.g * 128 / 255),
               static_cast<std::uint8_t>(c.b * 128 / 255));
}

} // namespace

class GameUIDrawTest : public GameUITest {
  protected:
    bool onObstacle(int x, int y) {
        for (const SDL_Rect& o : world().obstacles) {
            if (inside(o, x, y)) {
                return true;
            }
        }
        return false;
    }

    void SetUp() override {
        GameUITest::SetUp();
        canvas().fill(black);
    }

    // One whole frame as the main loop draws it.
    void frame(int mouseX = idleX, int mouseY = idleY) {
        canvas().fill(black);
        ui->draw(canvas().renderer(), mouseAt(mouseX, mouseY), keys);
    }
};

// ---- frame layout -----------------------------------------------------------------------------

TEST_F(GameUIDrawTest, MoneyBoxAndBottomBarHoldTheirTexts) {
    frame();
    // Money box {0, 0, 120, 25} with its 3-pixel frame outside.
    EXPECT_EQ(canvas().at(118, 23), Rgb(colorBg));
    EXPECT_EQ(canvas().at(121, 10), Rgb(colorBorderLo));
    EXPECT_EQ(canvas().at(123, 40), mapColor);
    // "$ 160" is inside the box and nothing of it outside.
    EXPECT_GT(countOther(canvas(), {0, 0, 120, 25}, {colorBg}), 10);
    EXPECT_EQ(countOther(canvas(), {120, 0, 10, 30}, {colorBorderLo, mapColor}), 0);
    EXPECT_EQ(countOther(canvas(), {0, 25, 130, 5}, {colorBorderLo, mapColor}), 0);

    // Bottom bar {0, 535, 800, 65}.
    EXPECT_EQ(canvas().at(2, 537), Rgb(colorBg));
    EXPECT_EQ(canvas().at(790, 598), Rgb(colorBg));
    EXPECT_EQ(canvas().at(2, 533), Rgb(colorBorderLo));
    EXPECT_EQ(canvas().at(2, 531), mapColor);

    // "IPS: 0" at (400, 2), above the map.
    EXPECT_GT(countOther(canvas(), {400, 2, 80, 22}, {mapColor}), 10);
}

// ---- a match that does not go on ---------------------------------------------------------------

// The screen as player 0 of a match whose clock only the test moves, at 100
// frames a second; player 1 is remote (nobody here supplies its actions) and
// player 2 an empty slot.
class StalledMatchTest : public GameUIDrawTest {
  protected:
    void SetUp() override {
        GameUIDrawTest::SetUp();
        ui->control->clock = [this] { return now; };
        ui->control->ticksOfLastUpdate = now;
        ui->control->playerNames = {"Amber Autocracy", "Sapphire Syndicate",
                                    "Malachite Meritocracy"};
        player(0)->active = true;
        player(1)->active = true;
        player(2)->active = false;
    }

    // n frames of 10 ms without drawing, then one drawn frame.
    void run(int n) {
        for (int i = 0; i < n; ++i) {
            now += 10;
            ui->looping();
        }
        frame();
    }

    std::string ips() const { return std::string(ui->ipsLabel.charBuffer.data()); }

    // The smallest rectangle holding every pixel of the panel fill in the map
    // area below the money box; empty when there is none.
    SDL_Rect panelInMapArea() {
        const int top = 31;
        const int bottom = 600 - 65 - 4; // above the bottom bar's frame
        const std::vector<Rgb> pixels = canvas().pixels();
        int x0 = 800, y0 = 600, x1 = -1, y1 = -1;
        for (int y = top; y <= bottom; ++y) {
            for (int x = 0; x < 800; ++x) {
                if (pixels[static_cast<std::size_t>(y) * 800 + x] == Rgb(colorBg)) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
            }
        }
        return x1 < 0 ? SDL_Rect{0, 0, 0, 0} : SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }

    std::uint64_t now = 100000;
};

TEST_F(StalledMatchTest, IpsShowsTheTicksOfTheLastSecondAndZeroWhileWaiting) {
    player(1)->active = false;
    run(300); // three seconds, a tick every 100 ms
    EXPECT_EQ(ips(), "IPS: 10");

    player(1)->active = true; // its actions never come
    run(50);
    EXPECT_EQ(ips(), "IPS: 5");
    run(50);
    EXPECT_EQ(ips(), "IPS: 0");
    run(500);
    EXPECT_EQ(ips(), "IPS: 0");
}

TEST_F(StalledMatchTest, NoticeNamesWhomTheMatchWaitsForOnceASecondHasPassed) {
    run(100); // the last tick was applied a second ago
    EXPECT_EQ(panelInMapArea().w, 0);
    EXPECT_EQ(countOther(canvas(), {0, 31, 800, 200}, {mapColor}), 0);

    run(1);
    EXPECT_EQ(std::string(ui->noticeLabel.charBuffer.data()), "Waiting for Sapphire Syndicate");
    // A panel centred near the top of the map area, with the text on it.
    const SDL_Rect panel = panelInMapArea();
    ASSERT_GT(panel.w, 0);
    EXPECT_LE(std::abs(panel.x + panel.w / 2 - 400), 1) << panel.x << " " << panel.w;
    EXPECT_LT(panel.y, 100);
    EXPECT_GT(panel.w, 200);
    EXPECT_GT(countOther(canvas(), panel, {colorBg}), 50);
    // The bottom bar is not covered.
    EXPECT_LT(panel.y + panel.h, 535 - 3);

    // The tick that comes ends the notice.
    player(1)->active = false;
    run(1);
    EXPECT_EQ(panelInMapArea().w, 0);
}

TEST_F(GameUIDrawTest, ActivationCostTextIsShownOnlyOnDemand) {
    frame();
    EXPECT_EQ(countOther(canvas(), {2, 30, 250, 22}, {mapColor}), 0);
}

// ---- placement grid ---------------------------------------------------------------------------

TEST_F(GameUIDrawTest, GridMarksWhereABuildingCouldGo) {
    addBuilding(400, 150, player(0));
    addBuilding(200, 420, player(0))->stunned = 40;
    addBuilding(600, 420, player(1)); // another player's: no dots of ours
    ui->selectedAction = 1000;        // Extractor, 16 units

    frame();
    int placeable = 0;
    int stunnedOnly = 0;
    for (int cx = 0; cx < 50; ++cx) {
        for (int cy = 0; cy < 37; ++cy) {
            const int px = 16 * cx + 8;
            const int py = 16 * cy + 8;
            if (py < 32 || py > 520) {
                continue; // under the HUD's texts and bars
            }
            const bool now = zarvo::game::canBuild(world(), Num(px), Num(py), 16, player(0), false);
            const bool later =
                zarvo::game::canBuild(world(), Num(px), Num(py), 16, player(0), true);
            const Rgb at = canvas().at(px, py);
            if (now) {
                ++placeable;
                EXPECT_EQ(at, gridPlaceable) << px << ", " << py;
                EXPECT_EQ(canvas().at(px + 1, py + 1), gridPlaceable) << px << ", " << py;
                EXPECT_EQ(canvas().at(px + 2, py + 2), mapColor) << px << ", " << py;
            } else if (later) {
                ++stunnedOnly;
                EXPECT_EQ(at, gridStunnedOnly) << px << ", " << py;
                EXPECT_EQ(canvas().at(px + 1, py + 1), mapColor) << px << ", " << py;
            } else if (!onObstacle(px, py)) { // obstacles share the light grey
                EXPECT_NE(at, gridPlaceable) << px << ", " << py;
                EXPECT_NE(at, gridStunnedOnly) << px << ", " << py;
            }
        }
    }
    EXPECT_GT(placeable, 10);
    EXPECT_GT(stunnedOnly, 10);

    // Without a selection there are no dots.
    ui->selectedAction = 0;
    frame();
    for (int cx = 0; cx < 50; ++cx) {
        for (int cy = 2; cy < 33; ++cy) {
            const int px = 16 * cx + 8;
            const int py = 16 * cy + 8;
            if (zarvo::game::canBuild(world(), Num(px), Num(py), 16, player(0), true)) {
                EXPECT_EQ(canvas().at(px, py), mapColor) << px << ", " << py;
            }
        }
    }
}

// ---- placement preview --------------------------------------------------------------------------

struct PreviewCase {
    const char* name;
    int mouseX, mouseY;
    int money;
    Rgb expected;
};

void PrintTo(const PreviewCase& c, std::ostream* os) {
    *os << c.name;
}

class PreviewTest : public GameUIDrawTest, public ::testing::WithParamInterface<PreviewCase> {};

TEST_P(PreviewTest, ColourTellsWhetherAClickWouldBuild) {
    const PreviewCase& c = GetParam();
    addBuilding(400, 150, player(0));
    addBuilding(200, 420, player(0))->stunned = 40;
    addBuilding(700, 60, player(0));
    player(0)->money = c.money;
    ui->selectedAction = 1000; // Extractor: 16 units, cost 80
    ui->drawHUD(canvas().renderer(), mouseAt(c.mouseX, c.mouseY));
    // Size 16 snaps to the centre of the cell under the pointer.
    const int px = c.mouseX / 16 * 16 + 8;
    const int py = c.mouseY / 16 * 16 + 8;
    for (int x : {px - 8, px, px + 7}) {
        for (int y : {py - 8, py, py + 7}) {
            EXPECT_EQ(canvas().at(x, y), c.expected) << x << ", " << y;
        }
    }
    EXPECT_EQ(canvas().at(px - 9, py), black);
    EXPECT_EQ(canvas().at(px + 8, py), black);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, PreviewTest,
    ::testing::Values(PreviewCase{"OnTheObstacle", 300, 288, 1000, previewRed},
                      PreviewCase{"AtTheMapEdge", 700, 12, 1000, previewRed},
                      PreviewCase{"FarFromOwnBuildings", 650, 250, 1000, previewRed},
                      PreviewCase{"NearOnlyAStunnedBuilding", 200, 372, 1000, previewYellow},
                      PreviewCase{"MoneyBelowTheCost", 400, 102, 79, previewYellow},
                      PreviewCase{"PlaceableAndAffordable", 400, 102, 80, previewGreen}),
    [](const ::testing::TestParamInfo<PreviewCase>& info) { return std::string(info.param.name); });

TEST_F(GameUIDrawTest, PreviewFollowsThePointerOverTheBottomBar) {
    ui->selectedAction = 1001; // Barracks: 32 units, snapped to cell corners
    frame(idleX, idleY);
    // Drawn at world (704, 560) before the bar covered it; the part above
    // the bar's frame shows (nothing is placeable there: red).
    EXPECT_EQ(canvas().at(700, 545), Rgb(colorBg));
    ui->drawHUD(canvas().renderer(), mouseAt(idleX, 520));
    EXPECT_EQ(canvas().at(704, 520), previewRed);
    EXPECT_EQ(canvas().at(688, 512), previewRed);
    EXPECT_EQ(canvas().at(687, 520), mapColor);
    EXPECT_EQ(canvas().at(704, 511), mapColor);
}

// ---- bars -------------------------------------------------------------------------------------

struct BarCase {
    const char* name;
    bool owned;
    int live, maxLive;
    int development, maxDevelopment;
    bool health, developmentBar;
};

void PrintTo(const BarCase& c, std::ostream* os) {
    *os << c.name;
}

class BarsTest : public GameUIDrawTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(BarsTest, ShowWhatIsMissing) {
    const BarCase& c = GetParam();
    Building* b = addBuilding(400, 200, c.owned ? player(1) : nullptr);
    b->type.maxLive = c.maxLive;
    b->live = c.live;
    b->type.maxDevelopment = c.maxDevelopment;
    b->development = c.development;
    frame();
    // The box spans 384 .. 415 and 184 .. 215; the health bar lies from row
    // 217, the development bar from row 179, both 4 rows high; half full.
    EXPECT_EQ(canvas().at(386, 218), c.health ? healthGreen : mapColor);
    EXPECT_EQ(canvas().at(412, 218), c.health ? barBackground : mapColor);
    EXPECT_EQ(canvas().at(386, 180), c.developmentBar ? developmentWhite : mapColor);
    EXPECT_EQ(canvas().at(412, 180), c.developmentBar ? barBackground : mapColor);
    EXPECT_EQ(canvas().at(386, 216), mapColor);
    EXPECT_EQ(canvas().at(386, 221), mapColor);
}

INSTANTIATE_TEST_SUITE_P(
    Buildings, BarsTest,
    ::testing::Values(BarCase{"FullAndDeveloped", true, 1000, 1000, 100, 100, false, false},
                      BarCase{"Damaged", true, 500, 1000, 100, 100, true, false},
                      BarCase{"Developing", true, 1000, 1000, 50, 100, false, true},
                      BarCase{"DamagedAndDeveloping", true, 500, 1000, 50, 100, true, true},
                      BarCase{"NeutralDeveloping", false, 1000, 1000, 50, 100, false, false},
                      BarCase{"NeutralDamaged", false, 500, 1000, 50, 100, true, false},
                      BarCase{"NeverDevelops", true, 1000, 1000, 0, -1, false, false},
                      // A kind without life to lose must not reach the bar's
                      // non-zero denominator check.
                      BarCase{"NoLifeToLose", true, -5, 0, 100, 100, false, false}),
    [](const ::testing::TestParamInfo<BarCase>& info) { return std::string(info.param.name); });

// ---- activation hint ----------------------------------------------------------------------------

class ActivationHintTest : public GameUIDrawTest {
  protected:
    // A fully developed building whose box (584 .. 615, 514 .. 545) reaches
    // into the bottom bar.
    Building* addReady(Player* owner) {
        Building* b = addBuilding(600, 530, owner);
        b->type.maxDevelopment = 100;
        b->development = 100;
        b->type.activationCost = 30;
        return b;
    }
    int selectorPixels() { return countColor(canvas(), {578, 508, 16, 16}, selectorColor); }
    int costTextPixels() { return countOther(canvas(), {2, 30, 250, 22}, {mapColor}); }
};

TEST_F(ActivationHintTest, ShownWhilePointerIsOverTheMapIncludingTheBoundaryRow) {
    addReady(player(0));
    frame(600, 535);
    EXPECT_GT(selectorPixels(), 8);
    EXPECT_GT(costTextPixels(), 10);
    frame(600, 536);
    EXPECT_EQ(selectorPixels(), 0);
    EXPECT_EQ(costTextPixels(), 0);
    frame(600, 520);
    EXPECT_GT(selectorPixels(), 8);
}

TEST_F(ActivationHintTest, OnlyForOwnActivatableBuildings) {
    Building* b = addReady(player(1));
    frame(600, 520);
    EXPECT_EQ(selectorPixels(), 0);
    b->owner = nullptr;
    frame(600, 520);
    EXPECT_EQ(selectorPixels(), 0);
    b->owner = player(0);
    b->development = 99;
    frame(600, 520);
    EXPECT_EQ(selectorPixels(), 0);
    b->development = 100;
    frame(650, 520); // pointer beside it
    EXPECT_EQ(selectorPixels(), 0);
}

// ---- action bar
// -----------------------------------------------------------------------------------

TEST_F(GameUIDrawTest, ButtonsShowTheirPicturesDimmedUnlessHighlighted) {
    frame();
    const SDL_Rect extractor = ui->getActionButton(0);
    const SDL_Rect factory = ui->getActionButton(1);
    // The picture fills the button; no spawn preview for a kind without one.
    EXPECT_EQ(countOther(canvas(), extractor, {dim(buttonColorExtractor)}), 0);
    // Barracks: the trooper in the lower right quarter, moved 3 up and left.
    const SDL_Rect upperLeft{factory.x, factory.y, factory.w / 2 - 3, factory.h / 2 - 3};
    EXPECT_EQ(countOther(canvas(), upperLeft, {dim(buttonColorFactory)}), 0);
    const SDL_Rect unitBox{factory.x + factory.w / 2 - 3, factory.y + factory.h / 2 - 3,
                           factory.w / 2, factory.h / 2};
    EXPECT_GT(countOther(canvas(), unitBox, {dim(buttonColorFactory)}), 10);
    // The unit is drawn in the local player's colour.
    EXPECT_GT(countReddish(canvas(), unitBox), 10);
    // No cost text without a highlighted entry.
    EXPECT_EQ(countOther(canvas(), {2, 30, 250, 22}, {mapColor}), 0);

    // Hovering lights the entry up and shows its costs.
    frame(extractor.x + 5, extractor.y + 5);
    EXPECT_EQ(countOther(canvas(), extractor, {buttonColorExtractor}), 0);
    EXPECT_EQ(canvas().at(factory.x + 28, factory.y + 10), dim(buttonColorFactory));
    EXPECT_GT(countOther(canvas(), {2, 30, 250, 22}, {mapColor}), 10);
}

TEST_F(GameUIDrawTest, SelectedEntryIsLitAndBracketed) {
    ui->selectedAction = 1001;
    frame();
    const SDL_Rect factory = ui->getActionButton(1);
    EXPECT_EQ(canvas().at(factory.x + 28, factory.y + 10), buttonColorFactory);
    const SDL_Rect around{factory.x - 5, factory.y - 5, factory.w + 10, factory.h + 10};
    EXPECT_GT(countColor(canvas(), around, selectorColor), 40);
    EXPECT_GT(countOther(canvas(), {2, 30, 250, 22}, {mapColor}), 10);

    // Without a local player nothing counts as selected: grey unit, no
    // brackets, no cost text.
    ui->controlledPlayerIndex = 5;
    frame();
    EXPECT_EQ(canvas().at(factory.x + 28, factory.y + 10), dim(buttonColorFactory));
    EXPECT_EQ(countColor(canvas(), around, selectorColor), 0);
    const SDL_Rect unitBox{factory.x + factory.w / 2 - 3, factory.y + factory.h / 2 - 3,
                           factory.w / 2, factory.h / 2};
    EXPECT_GT(countOther(canvas(), unitBox, {dim(buttonColorFactory)}), 10);
    EXPECT_EQ(countReddish(canvas(), unitBox), 0);
}

TEST_F(GameUIDrawTest, EntryNamingNoBuildingShowsAnEmptyButton) {
    ui->control->definitions.playerInfo.actionBar.push_back("NoSuchBuilding");
    const SDL_Rect extra = ui->getActionButton(5);
    frame(extra.x + 5, extra.y + 5);
    EXPECT_EQ(countOther(canvas(), extra, {zarvo::ui::colorFocus}), 0);
    EXPECT_EQ(countOther(canvas(), {2, 30, 250, 22}, {mapColor}), 0);
}

TEST_F(GameUIDrawTest, SpawnOfSizeZeroIsNotDrawn) {
    auto& barracks = ui->control->definitions.buildings.at("Barracks");
    auto trooper = *barracks->spawnType;
    trooper.size = 0;
    barracks->spawnType = &trooper;
    frame();
    const SDL_Rect factory = ui->getActionButton(1);
    EXPECT_EQ(countOther(canvas(), factory, {dim(buttonColorFactory)}), 0);
}

// ---- selector
// -------------------------------------------------------------------------------------

// The eight arms of the selector around `box` at `ticks` are exactly `arms`.
static void expectSelectorArms(SDL_Rect box, std::uint32_t ticks,
                               const std::vector<SDL_Rect>& arms) {
    Canvas& canvas = *Environment::canvas();
    canvas.fill(black);
    drawSelector(canvas.renderer(), box, ticks);
    EXPECT_TRUE(canvas.matches([&](int x, int y) {
        for (const SDL_Rect& r : arms) {
            if (inside(r, x, y)) {
                return selectorColor;
            }
        }
        return black;
    }));
}

// The arms per corner (top left, bottom left, top right, bottom right): the
// vertical one, then the horizontal one.
// clang-format off
TEST(SelectorTest, BracketsOfA57PixelButtonAtTheWidestGap) {
    // 200 ms: gap 1, arm length 6.
    expectSelectorArms({100, 100, 57, 57}, 200,
                       {{96, 99, 3, 6},   {96, 96, 9, 3},
                        {96, 152, 3, 6},  {96, 158, 9, 3},
                        {158, 99, 3, 6},  {152, 96, 9, 3},
                        {158, 152, 3, 6}, {152, 158, 9, 3}});
}

TEST(SelectorTest, BracketsOfASmallBoxInsideItAtTheNarrowestGap) {
    // 600 ms: gap -3, arm length 10 / 4 = 2.
    expectSelectorArms({10, 20, 10, 20}, 600,
                       {{10, 23, 3, 2}, {10, 20, 5, 3},
                        {10, 35, 3, 2}, {10, 37, 5, 3},
                        {17, 23, 3, 2}, {15, 20, 5, 3},
                        {17, 35, 3, 2}, {15, 37, 5, 3}});
}
// clang-format on

TEST(SelectorTest, PulsesWithAPeriodOf800ms) {
    Canvas& canvas = *Environment::canvas();
    // ticks -> distance of the brackets' outer edge from the box
    const std::pair<std::uint32_t, int> cases[] = {{0, 2},   {100, 3}, {200, 4}, {400, 2},
                                                   {600, 0}, {700, 1}, {800, 2}, {1000, 4}};
    for (auto [ticks, d] : cases) {
        canvas.fill(black);
        drawSelector(canvas.renderer(), {100, 100, 57, 57}, ticks);
        const SDL_Rect ink = canvas.inkBounds();
        EXPECT_EQ(ink.x, 100 - d) << ticks;
        EXPECT_EQ(ink.y, 100 - d) << ticks;
        EXPECT_EQ(ink.w, 57 + 2 * d) << ticks;
        EXPECT_EQ(ink.h, 57 + 2 * d) << ticks;
    }
}
