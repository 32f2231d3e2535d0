// The game screen's layout, clock, input and camera control.
#include "gameui_fixture.hpp"

#include <climits>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

using namespace gameui_test;
using zarvo::ui::actionButtonSize;
using zarvo::ui::bottomBarHeight;
using zarvo::ui::viewPortHeight;
using zarvo::ui::viewPortWidth;
using zarvo::ui::zoomInCap;
using zarvo::ui::zoomOutCap;

namespace {

// Registering the Environment at static initialisation makes gtest run its SetUp once, before any
// test here, and its TearDown once after all of them; gtest takes ownership of the object, and the
// returned pointer is kept only so the call happens.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new Environment);

// Only the scancode is set; the rest of the event is zero, so the screen's key handling is tested
// on scancodes alone.
pelmsdl::KeyDown key(SDL_Scancode code) {
    pelmsdl::KeyDown ev{};
    ev.type = SDL_KEYDOWN;
    ev.keysym.scancode = code;
    return ev;
}

// Only the vertical amount is filled in; in these tests a positive y zooms in and a negative y
// zooms out, one notch per unit.
SDL_MouseWheelEvent wheel(int y) {
    SDL_MouseWheelEvent ev{};
    ev.type = SDL_MOUSEWHEEL;
    ev.y = y;
    return ev;
}

// Only the relative movement is set; the pointer position and the middle-button state reach the
// screen as a separate MouseState in ui->on.
SDL_MouseMotionEvent motion(int xrel, int yrel) {
    SDL_MouseMotionEvent ev{};
    ev.type = SDL_MOUSEMOTION;
    ev.xrel = xrel;
    ev.yrel = yrel;
    return ev;
}

// Num is fixed point with 1024 raw steps per world unit, so a raw value of 1536 reads as 1.5.
double worldUnits(Num n) {
    return static_cast<double>(n.data) / 1024.0;
}

} // namespace

// ---- layout -------------------------------------------------------------------------------

struct LayoutCase {
    // The window size set before the layout functions are read.
    int width, height;
    // Expected results. The bar is height / 11 held between 65 and 100, the view is the window
    // minus the bar but never below 10 in either direction, and a button is the bar less 8.
    int bottomBar, viewWidth, viewHeight, buttonSize, outCap;
};

// Gives gtest a short label, so that failures name the window size instead of dumping the struct's
// bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height;
}

// The layout functions read the global screen size, so it is put back to the 800 x 600 that every
// other test assumes.
class LayoutTest : public ::testing::TestWithParam<LayoutCase> {
  protected:
    void TearDown() override {
        zarvo::ui::screenWidth = 800;
        zarvo::ui::screenHeight = 600;
    }
};

// The layout functions take no arguments; setting the two globals is all it takes to change every
// result checked below.
TEST_P(LayoutTest, FollowsTheWindowSize) {
    const LayoutCase& c = GetParam();
    zarvo::ui::screenWidth = c.width;
    zarvo::ui::screenHeight = c.height;
    EXPECT_EQ(bottomBarHeight(), c.bottomBar);
    EXPECT_EQ(viewPortWidth(), c.viewWidth);
    EXPECT_EQ(viewPortHeight(), c.viewHeight);
    EXPECT_EQ(actionButtonSize(), c.buttonSize);
    EXPECT_EQ(zoomOutCap(), c.outCap);
}

// Worked rows: at 800 x 600, 600 / 11 = 54 is raised to 65, giving a view 535 high and buttons of
// 57. At 1920 x 1080, 1080 / 11 = 98, giving a view of 982 and buttons of 90. In the 1 x 1 window
// both view sides stop at 10.
INSTANTIATE_TEST_SUITE_P(
    Windows, LayoutTest,
    ::testing::Values(LayoutCase{800, 600, 65, 800, 535, 57, -12},
                      LayoutCase{1920, 1080, 98, 1920, 982, 90, 48},
                      LayoutCase{800, 300, 65, 800, 235, 57, -95},   // 300 / 11 = 27
                      LayoutCase{800, 1100, 100, 800, 1000, 92, -1}, // 1100 / 11 = 100
                      LayoutCase{800, 1200, 100, 800, 1100, 92, -1}, // capped at 100
                      LayoutCase{1, 1, 65, 10, 10, 57, -441}),       // smallest window
    [](const ::testing::TestParamInfo<LayoutCase>& info) {
        // Names such as 800x600 hold only letters and digits, as gtest requires, and are unique
        // across the rows.
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

// Slots have a pitch of button size plus 4 and are centred as if the bar held ten. At 800 wide
// that is (800 - 10 * 61) / 2 = 95, at y = 535 + 4. Indices beyond the five entries, 9 and 12
// included, still get a rectangle further along the same row.
TEST_F(GameUITest, ActionBarButtonsAreCentredAsForTenEntries) {
    ASSERT_EQ(ui->getActionButtonCount(), 5);
    for (int i : {0, 4, 9, 12}) {
        const SDL_Rect r = ui->getActionButton(i);
        EXPECT_EQ(r.x, 95 + 61 * i) << i;
        EXPECT_EQ(r.y, 539) << i;
        EXPECT_EQ(r.w, 57) << i;
        EXPECT_EQ(r.h, 57) << i;
    }
    // At 1920 x 1080 the pitch is 94, so slot 0 starts at (1920 - 940) / 2 = 490 and the row at
    // 982 + 4.
    zarvo::ui::screenWidth = 1920;
    zarvo::ui::screenHeight = 1080;
    const SDL_Rect r = ui->getActionButton(1);
    EXPECT_EQ(r.x, 490 + 94);
    EXPECT_EQ(r.y, 986);
    EXPECT_EQ(r.w, 90);
    EXPECT_EQ(r.h, 90);
}

// With three players, only indices 0 to 2 yield a player; 3 and -1 yield nullptr.
TEST_F(GameUITest, ControlledPlayerOnlyForAnIndexOfTheWorld) {
    EXPECT_EQ(ui->controlledPlayer(), player(0));
    ui->controlledPlayerIndex = 2;
    EXPECT_EQ(ui->controlledPlayer(), player(2));
    EXPECT_EQ(ui->getControlledPlayerIndex(), 2);
    ui->controlledPlayerIndex = 3;
    EXPECT_EQ(ui->controlledPlayer(), nullptr);
    ui->controlledPlayerIndex = -1;
    EXPECT_EQ(ui->controlledPlayer(), nullptr);
}

// The screen hands back the very shared pointer that owns it, so the main loop keeps it as the
// current screen.
TEST_F(GameUITest, StaysTheCurrentScreen) {
    EXPECT_EQ(ui->nextUI(), ui);
}

// ---- clicks and keys ------------------------------------------------------------------------

struct ClickCase {
    // Used as the gtest name of the case.
    const char* name;
    // A selection is 1000 plus the action-bar entry index; 0 means no selection.
    int selectedBefore;
    // A pending action holds the kind (the selection, or 2 for a map click with no selection) and
    // a world point.
    Action pendingBefore;
    Uint8 button;
    int x, y;
    int selectedAfter;
    Action pendingAfter;
};

void PrintTo(const ClickCase& c, std::ostream* os) {
    *os << c.name;
}

class ClickTest : public GameUITest, public ::testing::WithParamInterface<ClickCase> {};

// One button-down event goes through ui->on, and both the selection and the pending action are
// compared, because a click can change either one without the other.
TEST_P(ClickTest, SetsSelectionOrPendingAction) {
    const ClickCase& c = GetParam();
    ui->selectedAction = c.selectedBefore;
    ui->currentAction = c.pendingBefore;
    ui->on(zarvo::testing::down(c.x, c.y, c.button));
    EXPECT_EQ(ui->selectedAction, c.selectedAfter);
    EXPECT_EQ(ui->currentAction, c.pendingAfter);
}

// The view ends at row 534, so row 535 already belongs to the bar. Button i spans x 95 + 61 * i to
// 56 pixels further on, and its last pixel still counts. x 152 falls in the 4-pixel gap after
// button 0, and slot 6 has no entry. With the default camera a map click keeps its screen
// coordinates as world coordinates.
INSTANTIATE_TEST_SUITE_P(
    Clicks, ClickTest,
    ::testing::Values(
        ClickCase{
            "MapWithoutSelectionActivates", 0, {}, SDL_BUTTON_LEFT, 100, 200, 0, {2, 100, 200}},
        ClickCase{"MapWithSelectionBuildsAndKeepsIt",
                  1003,
                  {},
                  SDL_BUTTON_LEFT,
                  100,
                  200,
                  1003,
                  {1003, 100, 200}},
        ClickCase{
            "MapReplacesPendingAction", 0, {1001, 5, 5}, SDL_BUTTON_LEFT, 30, 40, 0, {2, 30, 40}},
        ClickCase{"LastRowAboveTheBarIsMap", 0, {}, SDL_BUTTON_LEFT, 600, 534, 0, {2, 600, 534}},
        ClickCase{"BarButtonSelectsAndKeepsPending",
                  0,
                  {2, 7, 8},
                  SDL_BUTTON_LEFT,
                  95 + 122 + 10,
                  560,
                  1002,
                  {2, 7, 8}},
        ClickCase{"BarButtonCorner", 0, {}, SDL_BUTTON_LEFT, 95 + 244 + 56, 539 + 56, 1004, {}},
        ClickCase{"BarGapChangesNothing", 1001, {}, SDL_BUTTON_LEFT, 95 + 57, 560, 1001, {}},
        ClickCase{"BarSlotWithoutEntryChangesNothing",
                  1001,
                  {},
                  SDL_BUTTON_LEFT,
                  95 + 61 * 6 + 5,
                  560,
                  1001,
                  {}},
        ClickCase{"BarTopRowIsBarNotMap", 0, {}, SDL_BUTTON_LEFT, 120, 535, 0, {}},
        ClickCase{"RightClearsSelectionOnly",
                  1003,
                  {1003, 100, 200},
                  SDL_BUTTON_RIGHT,
                  100,
                  200,
                  0,
                  {1003, 100, 200}},
        ClickCase{"MiddleDoesNothing", 1003, {}, SDL_BUTTON_MIDDLE, 100, 200, 1003, {}}),
    [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

// The scale is 1.01^zoomExp: 110 / 1.01^10 is about 99.6. The fraction is dropped, giving x 100 +
// 99 = 199, and screen row 0 maps to the camera's own y of 50.
TEST_F(GameUITest, MapClickGoesThroughTheCamera) {
    // At zoomExp 10 screen x 110 is 99 world units right of the camera.
    ui->camera.x = Num(100);
    ui->camera.y = Num(50);
    ui->camera.zoomExp = 10;
    ui->on(zarvo::testing::down(110, 0));
    EXPECT_EQ(ui->currentAction, (Action{2, 199, 50}));
}

struct KeyCase {
    const char* name;
    // Trims the content's action bar, so that the test can ask for an entry past its end.
    int barEntries; // the content's five, or fewer
    // Adds an entry that names no building type, just after the kept entries.
    bool appendNonBuilding;
    int selectedBefore;
    SDL_Scancode code;
    int selectedAfter;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class KeyTest : public GameUITest, public ::testing::WithParamInterface<KeyCase> {};

// A digit key n selects entry n - 1 as 1000 + n - 1 only if that entry exists and names a
// building; otherwise the selection becomes 0.
TEST_P(KeyTest, SelectsAnEntryWithABuilding) {
    const KeyCase& c = GetParam();
    auto& bar = ui->control->definitions.playerInfo.actionBar;
    bar.resize(static_cast<std::size_t>(c.barEntries));
    if (c.appendNonBuilding) {
        bar.push_back("NoSuchBuilding");
    }
    ui->selectedAction = c.selectedBefore;
    ui->on(key(c.code));
    EXPECT_EQ(ui->selectedAction, c.selectedAfter);
}

// Key 5 with four entries and key 9 with five both find no entry and clear the selection. Key 6
// reaches the appended entry, which names no building, and clears it too. Key 0 and unrelated keys
// leave the selection as it was.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTest,
    ::testing::Values(KeyCase{"Key1", 5, false, 0, SDL_SCANCODE_1, 1000},
                      KeyCase{"Key5OfFive", 5, false, 0, SDL_SCANCODE_5, 1004},
                      KeyCase{"Key5OfFour", 4, false, 1001, SDL_SCANCODE_5, 0},
                      KeyCase{"Key9BeyondTheBar", 5, false, 1002, SDL_SCANCODE_9, 0},
                      KeyCase{"EntryNamingNoBuilding", 5, true, 1002, SDL_SCANCODE_6, 0},
                      KeyCase{"Key0SelectsNothing", 5, false, 1002, SDL_SCANCODE_0, 1002},
                      KeyCase{"EscapeClears", 5, false, 1002, SDL_SCANCODE_ESCAPE, 0},
                      KeyCase{"OtherKeyIgnored", 5, false, 1002, SDL_SCANCODE_Q, 1002}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// ---- the clock -----------------------------------------------------------------------------

TEST_F(GameUITest, IdlePlayerOffersNoOpOnlyAfterMoreThan80ms) {
    // The subtraction is carried out in 64 bits. 200 ms without input is more than 80, so the idle
    // player offers the no-op of kind 1, and reset empties the pending action.
    ui->control->ticksOfLastUpdate = SDL_GetTicks() - 200ull;
    EXPECT_EQ(ui->getAction(), (Action{1, 0, 0}));
    ui->reset();
    EXPECT_EQ(ui->currentAction, (Action{0, 0, 0}));

    // Exactly 80 ms: still nothing. Retried until the clock did not move
    // between setting the time and asking.
    bool measured = false;
    // SDL_GetTicks counts whole milliseconds, so the 80 ms boundary is only exact in a run where
    // the clock did not move between setting the time and asking; the other runs are discarded.
    for (int attempt = 0; attempt < 10000 && !measured; ++attempt) {
        const Uint32 before = SDL_GetTicks();
        ui->control->ticksOfLastUpdate = before - 80ull;
        const Action offered = ui->getAction();
        if (SDL_GetTicks() == before) {
            measured = true;
            EXPECT_EQ(offered, (Action{0, 0, 0}));
        }
        ui->reset();
    }
    EXPECT_TRUE(measured);
}

// The tick is not due yet, yet a pending click is offered at once, and getAction does not consume
// it.
TEST_F(GameUITest, ClickedActionIsOfferedAtOnce) {
    ui->control->ticksOfLastUpdate = SDL_GetTicks();
    ui->on(zarvo::testing::down(100, 100));
    EXPECT_EQ(ui->getAction(), (Action{2, 100, 100}));
    // Still pending until taken.
    EXPECT_EQ(ui->getAction(), (Action{2, 100, 100}));
}

// The fixture's tick is 100 ms long: a frame inside it neither advances the world nor draws ahead
// of the last tick.
TEST_F(GameUITest, FrameBeforeTheTickIsDueAppliesNothing) {
    // Retried until a frame ran within the 100 ms.
    bool measured = false;
    for (int attempt = 0; attempt < 100 && !measured; ++attempt) {
        const Uint32 start = SDL_GetTicks();
        ui->control->ticksOfLastUpdate = start;
        const int before = world().iteration;
        // The interpolation value is elapsed / 100 - 1 ticks, so a frame at 50 ms gives -0.5, and
        // any frame under 100 ms gives at most 0.
        ui->looping();
        if (SDL_GetTicks() - start < 100) {
            measured = true;
            EXPECT_EQ(world().iteration, before);
            EXPECT_LE(worldUnits(ui->camera.ticksForward), 0.0);
        }
    }
    EXPECT_TRUE(measured);
}

// Only player 0 is active and the screen is its controller, so its no-op, due after 150 ms,
// completes the tick within the frame.
TEST_F(GameUITest, DueTickIsAppliedAndInterpolationRestarts) {
    player(0)->active = true;
    ui->control->ticksOfLastUpdate = SDL_GetTicks() - 150ull;
    const int before = world().iteration;
    // The idle player's no-op is collected and the tick applied in one frame.
    ui->looping();
    const Uint32 after = SDL_GetTicks();
    EXPECT_EQ(world().iteration, before + 1);
    // Measured again from the tick just applied, not from the late one.
    const double tf = worldUnits(ui->camera.ticksForward);
    // The clock restarts at the moment the tick is applied, so the value lies between -1 and the
    // time the rest of the frame took, divided by 100, minus 1.
    EXPECT_GE(tf, -1.001);
    EXPECT_LE(tf, (after - ui->control->ticksOfLastUpdate) / 100.0 - 1.0 + 0.001);
    EXPECT_EQ(ui->currentAction, (Action{0, 0, 0}));
}

// Player 1 is active but has no controller, so the tick waits, and drawing runs ahead by 150 / 100
// - 1 = 0.5 ticks plus the frame's own time.
TEST_F(GameUITest, LateRemotePlayerLetsInterpolationRunAhead) {
    player(0)->active = true;
    player(1)->active = true; // nobody supplies its action
    const Uint32 now = SDL_GetTicks();
    ui->control->ticksOfLastUpdate = now - 150ull;
    const int before = world().iteration;
    ui->looping();
    const Uint32 after = SDL_GetTicks();
    EXPECT_EQ(world().iteration, before);
    const double tf = worldUnits(ui->camera.ticksForward);
    EXPECT_GE(tf, 0.5 - 0.001);
    EXPECT_LE(tf, (150.0 + (after - now)) / 100.0 - 1.0 + 0.001);
}

// After 10 seconds of waiting, elapsed / 100 - 1 would be 99 ticks; it is held at exactly one tick
// ahead.
TEST_F(GameUITest, AWaitingMatchIsDrawnAtMostOneTickAhead) {
    player(0)->active = true;
    player(1)->active = true; // nobody supplies its action
    ui->control->ticksOfLastUpdate = SDL_GetTicks() - 10000ull;
    ui->looping();
    EXPECT_DOUBLE_EQ(worldUnits(ui->camera.ticksForward), 1.0);
}

// ---- scrolling --------------------------------------------------------------------------------

struct ScrollCase {
    const char* name;
    int x, y;
    bool middle;
    bool inWindow;
    std::vector<SDL_Scancode> held;
    // Expected speed in world units. At the default zoom, 10 screen pixels are 10 units.
    int speedX, speedY; // world units per frame before the frame's decay
};

void PrintTo(const ScrollCase& c, std::ostream* os) {
    *os << c.name;
}

class ScrollTest : public GameUITest, public ::testing::WithParamInterface<ScrollCase> {};

// A frame sets the speed from edges or keys, moves the camera by it and then keeps 4/5 of it, so a
// speed of -10 reads back as -8.
TEST_P(ScrollTest, EdgesAndKeysSetTheSpeed) {
    const ScrollCase& c = GetParam();
    zarvo::ui::mouseInWindow = c.inWindow;
    for (SDL_Scancode code : c.held) {
        keys[code] = 1;
    }
    ui->updateCamera(mouseAt(c.x, c.y, c.middle), keys);
    // One frame moved the camera by the speed and left 4/5 of it.
    EXPECT_EQ(ui->cameraSpeedX, Num(c.speedX) * 4 / 5);
    EXPECT_EQ(ui->cameraSpeedY, Num(c.speedY) * 4 / 5);
}

// The edge zones are the outer 10 pixels of the window, not of the view, so y 590 inside the
// bottom bar still scrolls. Left or top wins over right or bottom, and an edge wins over a key. A
// held middle button or a pointer outside the window stops both.
INSTANTIATE_TEST_SUITE_P(
    Scrolling, ScrollTest,
    ::testing::Values(
        ScrollCase{"LeftEdge", 9, 300, false, true, {}, -10, 0},
        ScrollCase{"InsideLeftEdge", 10, 300, false, true, {}, 0, 0},
        ScrollCase{"InsideRightEdge", 789, 300, false, true, {}, 0, 0},
        ScrollCase{"RightEdge", 790, 300, false, true, {}, 10, 0},
        ScrollCase{"TopEdge", 400, 9, false, true, {}, 0, -10},
        ScrollCase{"InsideBottomEdge", 400, 589, false, true, {}, 0, 0},
        ScrollCase{"BottomEdgeInTheBar", 400, 590, false, true, {}, 0, 10},
        ScrollCase{"Corner", 0, 599, false, true, {}, -10, 10},
        ScrollCase{"KeyA", 400, 300, false, true, {SDL_SCANCODE_A}, -10, 0},
        ScrollCase{"KeyD", 400, 300, false, true, {SDL_SCANCODE_D}, 10, 0},
        ScrollCase{"KeyW", 400, 300, false, true, {SDL_SCANCODE_W}, 0, -10},
        ScrollCase{"KeyS", 400, 300, false, true, {SDL_SCANCODE_S}, 0, 10},
        ScrollCase{
            "LeftBeforeRight", 400, 300, false, true, {SDL_SCANCODE_A, SDL_SCANCODE_D}, -10, 0},
        ScrollCase{"EdgeBeforeKey", 5, 300, false, true, {SDL_SCANCODE_D}, -10, 0},
        ScrollCase{"MiddleButtonStopsEdges", 5, 5, true, true, {}, 0, 0},
        ScrollCase{
            "MiddleButtonStopsKeys", 400, 300, true, true, {SDL_SCANCODE_A, SDL_SCANCODE_W}, 0, 0},
        ScrollCase{"PointerOutsideStopsEdges", 5, 5, false, false, {}, 0, 0},
        ScrollCase{"PointerOutsideStopsKeys", 400, 300, false, false, {SDL_SCANCODE_S}, 0, 0}),
    [](const ::testing::TestParamInfo<ScrollCase>& info) { return std::string(info.param.name); });

// At exponent 100 the scale is 1.01^100 ≈ 2.70, so 10 pixels are about 3.70 world units.
TEST_F(GameUITest, ScrollSpeedIsTenScreenPixels) {
    ui->camera.zoomExp = 100; // 2.7 pixels per world unit
    ui->camera.x = Num(300);
    ui->camera.y = Num(200);
    ui->updateCamera(mouseAt(400, 300), keys);
    // Zeroing the speed left by the first frame means the measured frame's step comes only from
    // the D key.
    ui->cameraSpeedX = Num();
    keys[SDL_SCANCODE_D] = 1;
    const Num before = ui->camera.x;
    ui->updateCamera(mouseAt(400, 300), keys);
    // backtrackSize converts a screen length to world units, so the step is expected to equal it
    // exactly.
    const Num step = ui->camera.backtrackSize(10);
    EXPECT_EQ(ui->camera.x, before + step);
    EXPECT_NEAR(worldUnits(step), 10 / std::pow(1.01, 100), 0.002);
}

// Outside the window no new speed is set, yet the camera still moves by the old speed of 5, which
// then decays to 5 * 4/5 = 4.
TEST_F(GameUITest, PointerOutsideLetsExistingSpeedDecay) {
    zarvo::ui::mouseInWindow = false;
    ui->camera.x = Num(10);
    ui->cameraSpeedX = Num(5);
    ui->updateCamera(mouseAt(400, 300), keys);
    EXPECT_EQ(ui->cameraSpeedX, Num(4));
    EXPECT_GT(ui->camera.x, Num(10));
}

TEST_F(GameUITest, DragMovesTheMapAndGlidesAfterRelease) {
    // Zoomed in and centred, so that the clamp leaves the camera alone.
    ui->camera.zoomExp = 100;
    ui->camera.x = Num(250);
    ui->camera.y = Num(150);
    keys[SDL_SCANCODE_A] = 1; // ignored while the middle button is down

    // Pointer dragged 30 pixels left and 15 up: the camera follows rightwards
    // and down, the map moves with the pointer.
    ui->on(motion(-30, -15), mouseAt(400, 300, true));
    EXPECT_GT(ui->cameraSpeedX, Num());
    EXPECT_GT(ui->cameraSpeedY, Num());
    // A motion without the middle button does nothing.
    const Num speedX = ui->cameraSpeedX;
    ui->on(motion(-30, -15), mouseAt(400, 300, false));
    EXPECT_EQ(ui->cameraSpeedX, speedX);

    // With the middle button held, the A key has no effect, and the drag speed decays like any
    // other.
    ui->updateCamera(mouseAt(400, 300, true), keys);
    EXPECT_EQ(ui->cameraSpeedX, speedX * 4 / 5);

    // Released: each frame covers 4/5 of the previous distance until the
    // combined speed is at most 0.1 world units per frame.
    keys.fill(0);
    std::vector<Num> steps;
    for (int frame = 0; frame < 200; ++frame) {
        const Num x = ui->camera.x;
        ui->updateCamera(mouseAt(400, 300), keys);
        steps.push_back(ui->camera.x - x);
    }
    ASSERT_GT(steps.size(), 2u);
    std::size_t moving = 0;
    while (moving < steps.size() && steps[moving] != Num()) {
        ++moving;
    }
    EXPECT_GT(moving, 5u);
    EXPECT_LT(moving, 60u);
    for (std::size_t i = 1; i < moving; ++i) {
        EXPECT_EQ(steps[i], steps[i - 1] * 4 / 5) << i;
    }
    for (std::size_t i = moving; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i], Num()) << i;
    }
    // The absolute value of the raw data. The sum of 10 times each raw speed is at most 1024
    // exactly when |x| + |y| is at most 0.1 world units.
    const auto raw = [](Num n) { return n.data < 0 ? -n.data : n.data; };
    EXPECT_LE(raw(ui->cameraSpeedX * 10) + raw(ui->cameraSpeedY * 10), 1024);
    EXPECT_GT(raw(ui->cameraSpeedX), 0); // the small rest stays
}

// ---- zoom --------------------------------------------------------------------------------------

TEST_F(GameUITest, ZoomOutStopsAtTheCapOf800x600) {
    // The wheel sets a target that the exponent eases toward over many frames. Tracking the lowest
    // value shows it never passes -12, not even on the way.
    ui->on(wheel(-3));
    int lowest = 0;
    for (int frame = 0; frame < 300; ++frame) {
        ui->updateCamera(mouseAt(400, 300), keys);
        lowest = std::min(lowest, ui->camera.zoomExp);
    }
    EXPECT_EQ(lowest, -12);
    EXPECT_EQ(ui->camera.zoomExp, -12);
    // About 710 x 532 pixels.
    const SDL_Rect map = ui->camera.transform({0, 0, 800, 600});
    EXPECT_EQ(map.w, 709);
    EXPECT_EQ(map.h, 532);
}

// The map is smaller than the 1920 x 982 view, so nothing changes exponent 0, and the clamp
// centres the map by putting the camera at negative coordinates.
TEST_F(GameUITest, LargeWindowKeepsZoomZeroUntilTheWheelAndCentresTheMap) {
    zarvo::ui::screenWidth = 1920;
    zarvo::ui::screenHeight = 1080;
    for (int frame = 0; frame < 100; ++frame) {
        ui->updateCamera(mouseAt(960, 500), keys);
    }
    EXPECT_EQ(ui->camera.zoomExp, 0);
    EXPECT_NEAR(worldUnits(ui->camera.x), (800 - 1920) / 2.0, 0.01);
    EXPECT_NEAR(worldUnits(ui->camera.y), (600 - 982) / 2.0, 0.01);

    // One notch out: the exponent cannot fall below 48, where the map is just
    // lower than the view.
    ui->on(wheel(-1));
    ui->updateCamera(mouseAt(960, 500), keys);
    EXPECT_EQ(ui->camera.zoomExp, 48);
    for (int frame = 0; frame < 100; ++frame) {
        ui->updateCamera(mouseAt(960, 500), keys);
    }
    EXPECT_EQ(ui->camera.zoomExp, 48);
    EXPECT_EQ(ui->camera.transformSize(600), 966);
}

// Each frame closes part of the distance to the target 133 (6, 5, 4, 3, 3 steps), so the target is
// reached only after many frames.
TEST_F(GameUITest, OneNotchZoomsInBy33StepsAndOutBy48) {
    ui->camera.zoomExp = 100;
    ui->camera.x = Num(250);
    ui->camera.y = Num(150);
    ui->on(wheel(1));
    std::vector<int> exps;
    for (int frame = 0; frame < 300; ++frame) {
        ui->updateCamera(mouseAt(400, 300), keys);
        exps.push_back(ui->camera.zoomExp);
    }
    EXPECT_EQ(ui->camera.zoomExp, 133);
    EXPECT_EQ(std::vector<int>(exps.begin(), exps.begin() + 5),
              (std::vector<int>{106, 111, 115, 118, 121}));

    // One notch out from 133 ends at 85, because a notch out is worth 48 steps against 33 for a
    // notch in.
    ui->on(wheel(-1));
    for (int frame = 0; frame < 300; ++frame) {
        ui->updateCamera(mouseAt(400, 300), keys);
    }
    EXPECT_EQ(ui->camera.zoomExp, 133 - 48);
}

// The view centre is (400, 267) because the view is 800 x 535. The pointer at (600, 100) therefore
// keeps the point at screen (620, 83.3).
TEST_F(GameUITest, ZoomKeepsTheMapPointNearThePointerInPlace) {
    ui->camera.zoomExp = 100;
    ui->camera.x = Num(250);
    ui->camera.y = Num(150);
    // The point kept is 10 % further from the view centre (400, 267).
    const double sx = (600 - 400) * 1.1 + 400;
    const double sy = (100 - 267) * 1.1 + 267;
    const auto worldAt = [&](double s, Num origin) {
        return worldUnits(origin) + s / std::pow(1.01, ui->camera.zoomExp);
    };
    const double wx = worldAt(sx, ui->camera.x);
    const double wy = worldAt(sy, ui->camera.y);
    // Two notches in one frame reach only 112 of the target 166, so the kept point is checked
    // during the easing, not just at its end.
    ui->on(wheel(2));
    ui->updateCamera(mouseAt(600, 100), keys);
    EXPECT_EQ(ui->camera.zoomExp, 112);
    EXPECT_NEAR(worldAt(sx, ui->camera.x), wx, 0.01);
    EXPECT_NEAR(worldAt(sy, ui->camera.y), wy, 0.01);
}

// The cap is the last exponent at which the scale, multiplied by a raw world distance of 2^26,
// stays below 2^63.
TEST_F(GameUITest, ZoomInStopsWhereTheCameraArithmeticStillFits) {
    // The cap's scale times a world distance of 2^16 units (raw 2^26) fits in
    // 64 bits; one step further it would not.
    zarvo::Camera cap;
    cap.zoomExp = zoomInCap;
    EXPECT_LT(cap.zoom().data, std::int64_t{1} << 37);
    cap.zoomExp = zoomInCap + 1;
    EXPECT_GE(cap.zoom().data, std::int64_t{1} << 37);

    ui->camera.x = Num(400);
    ui->camera.y = Num(300);
    // Two notches of INT_MAX each push the requested zoom as far as an int allows; every frame
    // must still stay at or below the cap.
    ui->on(wheel(INT_MAX));
    ui->on(wheel(INT_MAX));
    for (int frame = 0; frame < 50; ++frame) {
        ui->updateCamera(mouseAt(400, 300), keys);
        ASSERT_LE(ui->camera.zoomExp, zoomInCap);
    }
    EXPECT_EQ(ui->camera.zoomExp, zoomInCap);
    // The scale did not overflow, and screen and world still map onto each
    // other.
    EXPECT_GT(ui->camera.zoom().data, 0);
    // Screen x 400 must still map to a world x within the map's 800 units.
    EXPECT_GE(ui->camera.backtraceX(400), 0);
    EXPECT_LE(ui->camera.backtraceX(400), 800);
}

// ---- clamp and easing ---------------------------------------------------------------------------

TEST_F(GameUITest, ClampEasesBackAQuarterPerFrame) {
    // At zoom 0 the 20-pixel border is 20 world units. Each frame moves the camera a quarter of
    // the way to its target, so x goes from -500 to -380 in the first frame.
    ui->camera.x = Num(-500);
    ui->camera.y = Num(1000);
    ui->updateCamera(mouseAt(400, 300), keys);
    // Targets: 20 px beyond the left edge; the view's bottom 20 px below the
    // map's (600 + 20 - 535 = 85).
    EXPECT_EQ(ui->camera.x, Num(-500) + (Num(-20) - Num(-500)) / 4);
    EXPECT_EQ(ui->camera.y, Num(1000) + (Num(85) - Num(1000)) / 4);
    for (int frame = 0; frame < 100; ++frame) {
        ui->updateCamera(mouseAt(400, 300), keys);
    }
    EXPECT_NEAR(worldUnits(ui->camera.x), -20, 0.01);
    EXPECT_NEAR(worldUnits(ui->camera.y), 85, 0.01);

    // Within the 20 px border the camera stays put.
    ui->camera.x = Num(15);
    ui->camera.y = Num(-12);
    ui->updateCamera(mouseAt(400, 300), keys);
    EXPECT_EQ(ui->camera.x, Num(15));
    EXPECT_EQ(ui->camera.y, Num(-12));
}

// A zoom speed of 50 moves the exponent 50 steps in this one frame, and the clamp stays off while
// the speed is above 1.
TEST_F(GameUITest, NoClampWhileZoomingInFast) {
    ui->camera.x = Num(-500);
    ui->zoomSpeed = 50.0;
    ui->updateCamera(mouseAt(400, 300), keys);
    ASSERT_GT(ui->zoomSpeed, 1.0);
    // Only the zoom's drift toward the pointer moved it.
    const double drift = (0 * 1.1 + 400) * (1.0 - std::pow(1.01, -50.0));
    EXPECT_EQ(ui->camera.x, Num(-500) + Num::fromDouble(drift));
}
