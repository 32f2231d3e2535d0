/*
 * Tests the UI button: its default settings, how mouse-button presses and releases arm it and fire
 * onClick, how setText replaces and cuts its label, how copies share a callback but not state, and
 * the face colour drawn in each state. Each state-machine case builds a fresh CountingButton,
 * feeds it events made by the down and up helpers through handle(), and then checks pressedDown
 * and the click count. Drawing goes through a software Canvas that is read back pixel by pixel.
 */
#include "zarvo/ui/button.hpp"

#include "canvas.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zarvo::ui;
using zarvo::testing::black;
using zarvo::testing::Canvas;
using zarvo::testing::down;
using zarvo::testing::inside;
using zarvo::testing::Rgb;
using zarvo::testing::up;

namespace {

// A button at {10, 20, 30, 10} (columns 10-39, rows 20-29) that counts its
// clicks.
struct CountingButton {
    Button button;
    int clicks = 0;
    bool pressedDuringClick = false;

    CountingButton() {
        button.rect() = {10, 20, 30, 10};
        button.onClick = [this] {
            ++clicks;
            // Records pressedDown at the moment onClick runs, so the test can show the click fires
            // before the release disarms the button.
            pressedDuringClick = button.pressedDown;
        };
    }
};

} // namespace

TEST(ButtonTest, Defaults) {
    Button b;
    EXPECT_EQ(b.label.padding, 3);
    EXPECT_EQ(b.horizontalAlignment(), Alignment::start);
    EXPECT_EQ(b.verticalAlignment(), Alignment::center);
    EXPECT_FALSE(b.pressedDown);
    EXPECT_FALSE(b.onClick);
}

TEST(ButtonTest, StateMachine) {
    struct Step {
        bool isDown;
        int x, y;
        Uint8 button;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool pressedAfter;
        int clicks;
    };
    // With the rect {10, 20, 30, 10}, columns 10..39 and rows 20..29 count as inside. So (39, 29)
    // arms the button, while (40, 29) and (9, 20) do not. "Middle press, left release" shows the
    // release button need not match the press button.
    const Case cases[] = {
        {"press inside", {{true, 10, 20, 1}}, true, 0},
        {"press outside", {{true, 9, 20, 1}}, false, 0},
        {"press on the last pixel", {{true, 39, 29, 1}}, true, 0},
        {"press just past the box", {{true, 40, 29, 1}}, false, 0},
        {"click", {{true, 15, 25, 1}, {false, 15, 25, 1}}, false, 1},
        {"pressed inside, released outside", {{true, 15, 25, 1}, {false, 50, 25, 1}}, false, 0},
        {"pressed outside, released inside", {{true, 50, 25, 1}, {false, 15, 25, 1}}, false, 0},
        {"release without press", {{false, 15, 25, 1}}, false, 0},
        {"second press outside keeps it armed",
         {{true, 15, 25, 1}, {true, 50, 25, 1}, {false, 15, 25, 1}},
         false,
         1},
        {"right button clicks", {{true, 15, 25, 3}, {false, 15, 25, 3}}, false, 1},
        {"middle press, left release", {{true, 15, 25, 2}, {false, 39, 20, 1}}, false, 1},
        {"release disarms: a second release clicks nothing",
         {{true, 15, 25, 1}, {false, 15, 25, 1}, {false, 15, 25, 1}},
         false,
         1},
        {"released outside, then inside",
         {{true, 15, 25, 1}, {false, 0, 0, 1}, {false, 15, 25, 1}},
         false,
         0},
    };
    // A new CountingButton per case means no pressed state or click count carries over between
    // cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingButton cb;
        for (const Step& s : c.steps) {
            if (s.isDown) {
                cb.button.handle(down(s.x, s.y, s.button));
            } else {
                cb.button.handle(up(s.x, s.y, s.button));
            }
        }
        EXPECT_EQ(cb.button.pressedDown, c.pressedAfter);
        EXPECT_EQ(cb.clicks, c.clicks);
        // pressedDuringClick stays false unless a click happened, so it is only checked when
        // clicks were expected.
        if (c.clicks > 0) {
            EXPECT_TRUE(cb.pressedDuringClick) << "the click runs while still pressed";
        }
    }
}

TEST(ButtonTest, ReleaseWithoutCallbackDisarms) {
    Button b;
    b.rect() = {0, 0, 10, 10};
    b.handle(down(5, 5));
    ASSERT_TRUE(b.pressedDown);
    b.handle(up(5, 5));
    EXPECT_FALSE(b.pressedDown);
}

// A second setText replaces "first" rather than appending to it. A 300-byte text keeps only its
// first 256 bytes.
TEST(ButtonTest, SetTextReplacesAndCutsAt256Bytes) {
    Button b;
    b.setText("first");
    b.setText("Ok");
    EXPECT_EQ(b.label.charBuffer.data(), "Ok");
    b.setText(std::string(300, 'z'));
    EXPECT_EQ(b.label.charBuffer.data(), std::string(256, 'z'));
}

TEST(ButtonTest, CopiesKeepTheirCallback) {
    int clicks = 0;
    Button b;
    b.rect() = {0, 0, 10, 10};
    b.onClick = [&clicks] { ++clicks; };
    // Both elements are copies of b. Clicking list[1] runs its copy of the lambda, which captured
    // the same counter, so clicks is 1. The original b never saw the events and stays unpressed.
    std::vector<Button> list{b, b};
    list[1].handle(down(1, 1));
    list[1].handle(up(1, 1));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(b.pressedDown);
}

// The face of a text-less button in each state; the frame is always the
// light border colour.
TEST(ButtonTest, FaceColours) {
    struct Case {
        bool pressed;
        int mouseX, mouseY;
        Rgb face;
    };
    const Case cases[] = {
        {false, 0, 0, colorFg},      // idle
        {false, 15, 12, colorFocus}, // pointer over it
        {true, 15, 12, colorBg},     // pressed under the pointer
        {true, 0, 0, colorFg},       // pressed, pointer elsewhere
        {false, 34, 19, colorFocus}, // last pixel counts as over it
        {false, 35, 19, colorFg},    // first pixel past it does not
    };
    // r covers columns 5..34 and rows 5..19, so (34, 19) is over the button and (35, 19) is past
    // it. A pressed button only shows colorBg while the pointer is inside.
    const SDL_Rect r{5, 5, 30, 15};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "pressed " << c.pressed << " mouse " << c.mouseX << "," << c.mouseY);
        Canvas canvas(45, 30);
        Button b;
        b.rect() = r;
        b.pressedDown = c.pressed;
        pelmsdl::MouseState mouse;
        mouse.x = c.mouseX;
        mouse.y = c.mouseY;
        b.draw(canvas.renderer(), mouse);
        EXPECT_TRUE(canvas.matches([&](int x, int y) -> Rgb {
            if (inside(r, x, y)) {
                return c.face;
            }
            // {4, 4, 32, 17} is r grown by one pixel on each side, so this branch matches only the
            // one-pixel frame ring.
            if (inside({4, 4, 32, 17}, x, y)) {
                return colorBorderHi;
            }
            return black;
        }));
    }
}
