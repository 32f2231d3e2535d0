/*
 * Tests for the text field and for the modal prompt built on it. InputBox is driven directly with
 * key and text events built here, and its byte string is checked afterwards. InputDialog is driven
 * through a fixture that opens one real SDL window for the whole suite. Before each test the
 * fixture resets the shared screen size and SDL's text-input flag, then stacks a fresh prompt over
 * a BeneathLayer. Mouse tests warp SDL's pointer with pointerAt before sending a press, because
 * the prompt reads the pointer from SDL's state. Tests that depend on layout draw a frame first,
 * because the prompt recentres its box when it draws.
 */
#include "zarvo/ui/inputbox.hpp"

#include "canvas.hpp"

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace zarvo::ui;
using zarvo::testing::Canvas;
using zarvo::testing::down;
using zarvo::testing::inside;
using zarvo::testing::Rgb;
using zarvo::testing::up;

namespace {

// Fill colour of BeneathLayer; any pixel still red after a frame shows where the prompt left the
// screen beneath uncovered.
const Rgb red{255, 0, 0};

// The screen beneath the prompt: paints the whole target red and counts what
// reaches it.
class BeneathLayer : public UILayer {
  public:
    // Counters let tests prove that the prompt draws the layer beneath but never forwards looping
    // or input events to it.
    int loops = 0;
    int events = 0;
    int draws = 0;
    void looping() override { ++loops; }
    void on(pelmsdl::MouseButtonDown) override { ++events; }
    void on(pelmsdl::MouseButtonUp) override { ++events; }
    void on(SDL_MouseMotionEvent) override { ++events; }
    void on(SDL_MouseWheelEvent) override { ++events; }
    void on(pelmsdl::KeyDown) override { ++events; }
    // Fills the whole target, so any pixel the prompt does not paint over reads as red.
    void draw(SDL_Renderer* display) override {
        ++draws;
        SDL_SetRenderDrawColor(display, red.r, red.g, red.b, 255);
        SDL_RenderFillRect(display, nullptr);
    }
};

// Builds a key press that sets only its type and scancode; every other field stays zero.
pelmsdl::KeyDown key(SDL_Scancode code) {
    pelmsdl::KeyDown ev{};
    ev.type = SDL_KEYDOWN;
    ev.keysym.scancode = code;
    return ev;
}

// Copies at most sizeof ev.text bytes into a zeroed event. A shorter string therefore keeps a zero
// byte after it, and a longer one is cut at the buffer size.
SDL_TextInputEvent typed(const std::string& text) {
    SDL_TextInputEvent ev{};
    ev.type = SDL_TEXTINPUT;
    std::memcpy(ev.text, text.data(), std::min(text.size(), sizeof ev.text));
    return ev;
}

} // namespace

// ---- the text field -------------------------------------------------------------------

TEST(InputBoxTest, BackspaceRemovesOneCodePoint) {
    struct Case {
        std::string before, after;
    };
    // Each case is the text before one Backspace and the text expected after it. A multi-byte code
    // point goes as a unit, an empty text stays empty, and a lone continuation byte is removed by
    // itself.
    const Case cases[] = {
        {"", ""},
        {"ab", "a"},
        {"a\xc3\xa9", "a"},               // e acute, 2 bytes
        {"\xc3\xa9", ""},                 // only the 2-byte code point
        {"a\xe2\x82\xac", "a"},           // euro sign, 3 bytes
        {"a\xf0\x9f\x98\x80", "a"},       // emoji, 4 bytes
        {"\xc3\xa9\xc3\xa9", "\xc3\xa9"}, // one of two
        {"a\x80", "a"},                   // a stray continuation byte goes alone
    };
    for (const Case& c : cases) {
        // A fresh box for each case, so no text carries over between cases.
        InputBox box;
        box.text = c.before;
        box.handle(key(SDL_SCANCODE_BACKSPACE));
        EXPECT_EQ(box.text, c.after) << "text \"" << c.before << "\"";
    }
}

TEST(InputBoxTest, OtherKeysAreIgnored) {
    InputBox box;
    box.text = "abc";
    // Delete and the arrow keys have no editing effect; only Backspace changes the text.
    for (SDL_Scancode code : {SDL_SCANCODE_A, SDL_SCANCODE_DELETE, SDL_SCANCODE_LEFT}) {
        box.handle(key(code));
    }
    EXPECT_EQ(box.text, "abc");
}

TEST(InputBoxTest, TextInputAppendsUpToTheFirstZeroByte) {
    InputBox box;
    // Two events append in order; the second carries a multi-byte sequence that must arrive
    // intact.
    box.handle(typed("h"));
    box.handle(typed("\xc3\xa9llo"));
    EXPECT_EQ(box.text, "h\xc3\xa9llo");
    // A text field filled to its last byte has no terminator to stop at.
    SDL_TextInputEvent full{};
    // Every byte is set, so the event holds no zero byte and the box must stop at the array's
    // size.
    std::memset(full.text, 'x', sizeof full.text);
    box.text.clear();
    box.handle(full);
    EXPECT_EQ(box.text, std::string(sizeof full.text, 'x'));
}

TEST(InputBoxTest, RectPlacesFieldAndLabel) {
    // Constructing with a rect takes the field's x from it. The later rect call returns its
    // argument and moves both the field rectangle and the label rectangle to it.
    InputBox box(SDL_Rect{1, 2, 3, 4});
    EXPECT_EQ(box.inputLabel.padding, 2);
    EXPECT_EQ(box.boxRect.x, 1);
    SDL_Rect r = box.rect({10, 20, 30, 40});
    EXPECT_EQ(r.w, 30);
    EXPECT_EQ(box.boxRect.y, 20);
    EXPECT_EQ(box.inputLabel.rect.h, 40);
}

// ---- the prompt ---------------------------------------------------------------------------

class InputDialogTest : public ::testing::Test {
  protected:
    // Video, fonts, one 800 x 600 window and an 18-point font are created once for the suite and
    // released in TearDownTestSuite. Any failure stops the suite with SDL's error text.
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_EQ(TTF_Init(), 0) << SDL_GetError();
        window = SDL_CreateWindow("prompt", 0, 0, 800, 600, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        font = TTF_OpenFont("data/inconsolata.ttf", 18);
        ASSERT_NE(font, nullptr) << SDL_GetError();
    }
    static void TearDownTestSuite() {
        TTF_CloseFont(font);
        font = nullptr;
        SDL_DestroyWindow(window);
        SDL_Quit();
    }

    void SetUp() override {
        // screenWidth and screenHeight are shared globals that some tests change, so each test
        // starts again from 800 x 600.
        screenWidth = 800;
        screenHeight = 600;
        // Text input starts switched off, so tests can check that looping turns it on and that
        // closing turns it off.
        SDL_StopTextInput();
        accepted = 0;
        // The canvas is larger than the 800 x 600 screen, so pixels just outside the prompt's box
        // can still be read.
        canvas = std::make_unique<Canvas>(1200, 800);
        beneath = std::make_shared<BeneathLayer>();
        prompt = std::make_shared<InputDialog>("Name?", beneath);
        // Records how often accept fires, the text at that moment and whether text input was still
        // on. This shows whether the callback runs before the prompt shuts text input down.
        prompt->onAccept = [this] {
            ++accepted;
            textAtAccept = prompt->text();
            textInputAtCallback = SDL_IsTextInputActive() == SDL_TRUE;
        };
    }

    // Moves the pointer; the prompt reads the position from SDL, not from
    // the events.
    static void pointerAt(int x, int y) {
        SDL_WarpMouseInWindow(window, x, y);
        // Pumping lets SDL update the state that SDL_GetMouseState reads; the asserts stop any
        // test whose warp did not land.
        SDL_PumpEvents();
        int px = -1, py = -1;
        SDL_GetMouseState(&px, &py);
        ASSERT_EQ(px, x);
        ASSERT_EQ(py, y);
    }

    // Draws one frame of the prompt. Its labels keep their textures between
    // frames, so every frame of a test goes to the same renderer.
    void drawFrame() { prompt->draw(canvas->renderer()); }

    static SDL_Window* window;
    std::unique_ptr<Canvas> canvas;
    std::shared_ptr<BeneathLayer> beneath;
    std::shared_ptr<InputDialog> prompt;
    int accepted = 0;
    std::string textAtAccept;
    bool textInputAtCallback = false;
};

SDL_Window* InputDialogTest::window = nullptr;

TEST_F(InputDialogTest, StaysOpenUntilAFlagIsSet) {
    // nextUI returning the prompt itself means it stays on screen; typing a letter neither accepts
    // nor aborts.
    EXPECT_EQ(prompt->nextUI(), prompt);
    prompt->on(key(SDL_SCANCODE_A));
    prompt->onTextInput(typed("a"));
    EXPECT_EQ(prompt->nextUI(), prompt);
    EXPECT_EQ(accepted, 0);
}

TEST_F(InputDialogTest, ReturnAcceptsAndHandsTheScreenBack) {
    prompt->text() = "preset";
    // looping turns text input on, so the callback can be seen running while text input is still
    // active.
    prompt->looping();
    prompt->on(key(SDL_SCANCODE_RETURN));
    // Accepting hands control back to the layer beneath; accepted is read only after nextUI.
    EXPECT_EQ(prompt->nextUI(), beneath);
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(textAtAccept, "preset");
    EXPECT_TRUE(textInputAtCallback) << "the callback runs before text input stops";
    EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST_F(InputDialogTest, EmptyTextIsAccepted) {
    // Without any text or looping, Return still accepts and passes an empty string.
    prompt->on(key(SDL_SCANCODE_RETURN));
    EXPECT_EQ(prompt->nextUI(), beneath);
    EXPECT_EQ(textAtAccept, "");
}

TEST_F(InputDialogTest, EscapeAbortsWithoutAccepting) {
    int aborted = 0;
    prompt->onAbort = [&aborted] { ++aborted; };
    prompt->looping();
    prompt->on(key(SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(prompt->nextUI(), beneath);
    EXPECT_EQ(aborted, 1);
    EXPECT_EQ(accepted, 0);
    EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST_F(InputDialogTest, AbortWithoutCallbackStillCloses) {
    prompt->on(key(SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(prompt->nextUI(), beneath);
}

TEST_F(InputDialogTest, ReturnWinsOverEscapeInTheSameFrame) {
    // Both orders of Escape and Return arrive before a single nextUI. SetUp is called again so
    // each pass starts with a fresh prompt and zeroed counters. In either order accept fires and
    // abort does not.
    for (bool escapeFirst : {true, false}) {
        SCOPED_TRACE(escapeFirst);
        SetUp();
        int aborted = 0;
        prompt->onAbort = [&aborted] { ++aborted; };
        if (escapeFirst) {
            prompt->on(key(SDL_SCANCODE_ESCAPE));
        }
        prompt->on(key(SDL_SCANCODE_RETURN));
        if (!escapeFirst) {
            prompt->on(key(SDL_SCANCODE_ESCAPE));
        }
        EXPECT_EQ(prompt->nextUI(), beneath);
        EXPECT_EQ(accepted, 1);
        EXPECT_EQ(aborted, 0);
    }
}

TEST_F(InputDialogTest, KeypadEnterDoesNotAccept) {
    // Only the main Return key accepts; the keypad's Enter leaves the prompt open.
    prompt->on(key(SDL_SCANCODE_KP_ENTER));
    EXPECT_EQ(prompt->nextUI(), prompt);
}

TEST_F(InputDialogTest, TypingAndBackspaceEditTheText) {
    // Start from ab and append a two-byte code point. Two Backspaces remove that code point and
    // then the b, so appending c gives ac.
    prompt->text() = "ab";
    prompt->onTextInput(typed("\xc3\xa9"));
    prompt->on(key(SDL_SCANCODE_BACKSPACE));
    prompt->on(key(SDL_SCANCODE_BACKSPACE));
    prompt->onTextInput(typed("c"));
    EXPECT_EQ(prompt->text(), "ac");
}

TEST_F(InputDialogTest, LoopingSwitchesTextInputOn) {
    ASSERT_FALSE(SDL_IsTextInputActive());
    prompt->looping();
    EXPECT_TRUE(SDL_IsTextInputActive());
    // A second call leaves text input on, so calling looping every frame does no harm.
    prompt->looping();
    EXPECT_TRUE(SDL_IsTextInputActive());
}

TEST_F(InputDialogTest, ScreenBeneathIsDrawnButNotDriven) {
    prompt->looping();
    prompt->on(key(SDL_SCANCODE_A));
    // None of these events, nor looping, reach the layer beneath, yet one draw of the prompt draws
    // that layer once.
    prompt->on(down(0, 0));
    prompt->on(SDL_MouseMotionEvent{});
    prompt->on(SDL_MouseWheelEvent{});
    prompt->onTextInput(typed("x"));
    drawFrame();
    EXPECT_EQ(beneath->draws, 1);
    EXPECT_EQ(beneath->loops, 0);
    EXPECT_EQ(beneath->events, 0);
    // The box and its 3-pixel frame cover the screen beneath; the rest shows it.
    EXPECT_TRUE(canvas->at(99, 224) == Rgb(colorBorderLo));
    // The box starts at (100, 225). (99, 224) lies in its frame, and (96, 222), four columns left,
    // falls outside it. (101, 227) is inside the box, and (703, 397) lies past the frame's last
    // column, 702.
    EXPECT_TRUE(canvas->at(96, 222) == red);
    EXPECT_TRUE(canvas->at(101, 227) == Rgb(colorBg));
    EXPECT_TRUE(canvas->at(703, 397) == red);
}

TEST_F(InputDialogTest, LayoutFollowsTheWindowSize) {
    struct Case {
        int w, h;
        SDL_Rect box, request, field, ok, abort;
    };
    // Each case gives the window size and the expected box, request line, input field, Ok and
    // Abort rectangles. In every case the request sits 20 pixels right of and below the box corner
    // and is 40 narrower. The field lies 30 rows below the request, and the buttons 90 rows below
    // the box top. Abort starts 10 pixels after Ok's 275-pixel width. For the 1 x 1 window, (1 -
    // 600) / 2 is -299.5 and comes out as -299.
    const Case cases[] = {
        {800,
         600,
         {100, 225, 600, 170},
         {120, 245, 560, 22},
         {120, 275, 560, 22},
         {120, 315, 275, 25},
         {405, 315, 275, 25}},
        {1001,
         701,
         {200, 275, 600, 170},
         {220, 295, 560, 22},
         {220, 325, 560, 22},
         {220, 365, 275, 25},
         {505, 365, 275, 25}},
        // Smaller than the box: centring truncates toward zero.
        {1,
         1,
         {-299, -74, 600, 170},
         {-279, -54, 560, 22},
         {-279, -24, 560, 22},
         {-279, 16, 275, 25},
         {6, 16, 275, 25}},
    };
    auto same = [](SDL_Rect a, SDL_Rect b) {
        return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
        screenWidth = c.w;
        screenHeight = c.h;
        // Layout is recalculated here by calling recalcBoxes, not by drawing; the field box and
        // its label share one rectangle.
        prompt->recalcBoxes();
        EXPECT_TRUE(same(prompt->rect, c.box));
        EXPECT_TRUE(same(prompt->requestLabel.rect, c.request));
        EXPECT_TRUE(same(prompt->inputBox.boxRect, c.field));
        EXPECT_TRUE(same(prompt->inputBox.inputLabel.rect, c.field));
        EXPECT_TRUE(same(prompt->buttonOk.rect(), c.ok));
        EXPECT_TRUE(same(prompt->buttonAbort.rect(), c.abort));
    }
}

TEST_F(InputDialogTest, ResizedWindowRecentresAtTheNextDraw) {
    drawFrame();
    EXPECT_EQ(prompt->rect.x, 100);
    // Changing the screen size alone does not move the box. The next draw recentres it: (1000 -
    // 600) / 2 = 200.
    screenWidth = 1000;
    screenHeight = 400;
    EXPECT_EQ(prompt->rect.x, 100);
    drawFrame();
    EXPECT_EQ(prompt->rect.x, 200);
    EXPECT_EQ(prompt->rect.y, 125);
}

TEST_F(InputDialogTest, PressOutsideTheBoxAborts) {
    drawFrame();
    // Box {100, 225, 600, 170}: columns 100-699, rows 225-394.
    struct Case {
        int x, y;
        bool aborts;
    };
    // Pairs of columns and rows on each side of the box's edges: the first pixel outside aborts,
    // the last one inside does not. (400, 230) is inside the box but above the buttons, so it
    // neither aborts nor clicks.
    const Case cases[] = {
        {99, 300, true},  {100, 300, false}, {699, 394, false}, {700, 394, true},
        {400, 224, true}, {400, 395, true},  {400, 230, false}, // inside, off the buttons
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        // abort is reset by hand so each press is judged on its own; the release keeps every press
        // paired with a release.
        prompt->abort = false;
        pointerAt(c.x, c.y);
        prompt->on(down(c.x, c.y));
        EXPECT_EQ(prompt->abort, c.aborts);
        prompt->on(up(c.x, c.y));
    }
}

TEST_F(InputDialogTest, PressUsesThePointerPositionNotTheEvent) {
    drawFrame();
    pointerAt(10, 10);
    // The event names the centre of the box, but SDL's pointer is at (10, 10), outside the box,
    // and the pointer decides.
    prompt->on(down(400, 300));
    EXPECT_TRUE(prompt->abort);
}

TEST_F(InputDialogTest, PressBeforeTheFirstDrawAborts) {
    // No frame has been drawn yet, and even a press at the window's centre aborts.
    pointerAt(400, 300);
    prompt->on(down(400, 300));
    EXPECT_TRUE(prompt->abort);
    EXPECT_EQ(prompt->nextUI(), beneath);
}

TEST_F(InputDialogTest, ClickingOkAccepts) {
    drawFrame();
    pointerAt(200, 320); // on "Ok" {120, 315, 275, 25}
    // A full press and release on Ok sets accept only; nextUI then fires onAccept and returns the
    // layer beneath.
    prompt->on(down(200, 320));
    prompt->on(up(200, 320));
    EXPECT_TRUE(prompt->accept);
    EXPECT_FALSE(prompt->abort);
    EXPECT_EQ(prompt->nextUI(), beneath);
    EXPECT_EQ(accepted, 1);
}

TEST_F(InputDialogTest, ClickingAbortAborts) {
    drawFrame();
    pointerAt(500, 320); // on "Abort" {405, 315, 275, 25}
    prompt->on(down(500, 320));
    prompt->on(up(500, 320));
    EXPECT_TRUE(prompt->abort);
    EXPECT_FALSE(prompt->accept);
    EXPECT_EQ(prompt->nextUI(), beneath);
    EXPECT_EQ(accepted, 0);
}

TEST_F(InputDialogTest, LongTextIsKeptWholeButShownCut) {
    // 300 bytes is more than the 256 that the field's label shows. The prompt's own text keeps all
    // 300, and accept passes them on whole.
    std::string longText(300, 'w');
    prompt->text() = longText;
    drawFrame();
    EXPECT_EQ(prompt->inputBox.inputLabel.charBuffer.data(), longText.substr(0, 256));
    prompt->on(key(SDL_SCANCODE_RETURN));
    prompt->nextUI();
    EXPECT_EQ(textAtAccept, longText);
}

TEST_F(InputDialogTest, DrawsRequestFieldAndButtons) {
    // The pointer is kept away from the buttons, so they are drawn in their idle colours.
    pointerAt(0, 0);
    prompt->text() = "typed";
    drawFrame();
    EXPECT_EQ(prompt->requestLabel.charBuffer.data(), "Name?");
    EXPECT_EQ(prompt->buttonOk.label.charBuffer.data(), "Ok");
    EXPECT_EQ(prompt->buttonAbort.label.charBuffer.data(), "Abort");
    // The field: a 2-pixel light frame around a dark inside.
    EXPECT_TRUE(canvas->at(118, 273) == Rgb(colorBorderHi));
    // (118, 273) and (119, 274) lie two pixels and one pixel outside the field's corner (120,
    // 275); (679, 296) is the field's last column and row.
    EXPECT_TRUE(canvas->at(119, 274) == Rgb(colorBorderHi));
    EXPECT_TRUE(canvas->at(679, 296) == Rgb(colorBorderLo));
    // Button faces, idle (the pointer is elsewhere), next to their text.
    EXPECT_TRUE(canvas->at(390, 335) == Rgb(colorFg));
    // (390, 335) and (675, 335) lie near the right ends of Ok and Abort, past their short texts;
    // (119, 314) is just outside Ok's top-left corner.
    EXPECT_TRUE(canvas->at(675, 335) == Rgb(colorFg));
    EXPECT_TRUE(canvas->at(119, 314) == Rgb(colorBorderHi));
    // Some white text appears in the request line, the field and on each button.
    for (SDL_Rect r : {SDL_Rect{120, 245, 560, 22}, SDL_Rect{120, 275, 560, 22},
                       SDL_Rect{120, 315, 275, 25}, SDL_Rect{405, 315, 275, 25}}) {
        // Only the first 60 columns of each rectangle are scanned; both loops stop at the first
        // pure white pixel.
        bool white = false;
        for (int y = r.y; y < r.y + r.h && !white; ++y) {
            for (int x = r.x; x < r.x + 60 && !white; ++x) {
                white = canvas->at(x, y) == Rgb(255, 255, 255);
            }
        }
        EXPECT_TRUE(white) << "no text at " << r.x << ", " << r.y;
    }
}
