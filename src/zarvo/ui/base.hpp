// The screen interface every screen implements, the UI state of the main
// thread (font, window size, pointer inside the window) and the widget kit the
// screens are drawn from: palette, bordered boxes, value bars, text buffers
// and labels.
#pragma once

#include "zarvo/camera.hpp"
#include "zarvo/num.hpp"

#include <pelmsdl/events.hpp>
#include <pelmsdl/ext/ttf.hpp>
#include <pelmsdl/video.hpp>

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zarvo::ui {

// A screen. Exactly one is current at a time: the main loop hands it every
// input event, lets it do its per-frame work, has it draw the whole frame and
// then asks it which screen comes next. Screens are shared objects: the main
// loop holds the current one, and a screen that keeps another (a prompt over
// the screen it covers) shares it.
class UILayer : public std::enable_shared_from_this<UILayer> {
  public:
    virtual ~UILayer() = default;

    // Per-frame work: timers, network polling, simulation.
    virtual void looping() = 0;
    virtual void on(pelmsdl::MouseButtonDown ev) = 0;
    virtual void on(pelmsdl::MouseButtonUp ev) = 0;
    virtual void on(SDL_MouseMotionEvent ev) = 0;
    virtual void on(SDL_MouseWheelEvent ev) = 0;
    virtual void on(pelmsdl::KeyDown ev) = 0;
    // Draws everything the screen shows, including a screen it keeps beneath.
    virtual void draw(SDL_Renderer* display) = 0;
    // Text typed while text input is on. Ignored unless a screen wants it.
    virtual void onTextInput(SDL_TextInputEvent ev);
    // Per-frame work that goes on while a prompt covers this screen and its
    // own looping() does not run; nothing unless a screen needs it.
    virtual void coveredLooping();
    // The screen that is current from the next frame on; the screen itself
    // unless it hands over to another one. The layer must be owned by a
    // shared_ptr.
    virtual std::shared_ptr<UILayer> nextUI();
};

// ---- UI state of the main thread ----------------------------------------------

// The UI font; null until the main loop has opened the window.
extern TTF_Font* font;
// The window's size in pixels, at least 1 x 1.
extern std::int32_t screenWidth;
extern std::int32_t screenHeight;
// False while the pointer is outside the window.
extern bool mouseInWindow;

// ---- palette --------------------------------------------------------------------

inline constexpr pelmsdl::Color3 colorBorderLo{31, 31, 38}; // border of panels
inline constexpr pelmsdl::Color3 colorBg{41, 41, 51};       // fill of panels, pressed button
inline constexpr pelmsdl::Color3 colorFg{49, 49, 66};       // face of a button
inline constexpr pelmsdl::Color3 colorFocus{61, 61, 77};    // button under the pointer
inline constexpr pelmsdl::Color3 colorBorderHi{71, 71, 89}; // border of buttons

// ---- boxes ------------------------------------------------------------------------

// Fills `rect` with fillColor and a frame `border` pixels wide around it, all
// outside `rect`, with borderColor.
void drawBorderedBox(SDL_Renderer* display, SDL_Rect rect, int border, pelmsdl::Color3 borderColor,
                     pelmsdl::Color3 fillColor);
// A panel: 3-pixel dark frame, background fill.
void drawUIBox(SDL_Renderer* display, SDL_Rect rect);
// A button face: 1-pixel light frame; the lighter face while focused.
void drawButtonBox(SDL_Renderer* display, SDL_Rect rect, bool focus);

// ---- bars (world coordinates, through the camera) ---------------------------------

// A value bar num / denom full over a grey background bar, both width x height
// world units with the top-left corner at (x, y). denom must not be 0.
void drawBar(SDL_Renderer* display, Camera cam, Num x, Num y, Num width, Num height, int num,
             int denom, pelmsdl::Color3 color);
// Draws the first num / denom of a bar from the three-slice texture `name`
// (28 x 26: left cap in columns 0-5, stretchable middle 6-21, right cap
// 22-27), tinted with `color` and at most 30 pixels high. denom must not be 0.
void drawBarGraphic(SDL_Renderer* display, Camera cam, const std::string& name, Num x, Num y,
                    Num width, Num nHeight, int num, int denom, pelmsdl::Color3 color);

// ---- alignment ----------------------------------------------------------------------

enum class Alignment : std::int32_t { start = 0, end = 1, center = 2 };

// The first coordinate of content innerSize long placed inside the span
// [start, start + size) with alignment a. Centring truncates toward zero, so
// content larger than the span starts that much less before it.
int computeAlignedStart(Alignment a, int start, int size, int innerSize);

// ---- text ---------------------------------------------------------------------------

// A fixed-capacity byte buffer that formatted text is written into. Bytes
// beyond the capacity are dropped silently, even inside a UTF-8 sequence.
struct CharBuffer {
    static constexpr std::size_t capacity = 256;

    char buffer[capacity] = {};
    std::uint32_t pos = 0;

    void reset() { pos = 0; }
    void put(char c) {
        if (pos < capacity) {
            buffer[pos++] = c;
        }
    }
    // Appends the bytes of s.
    void write(std::string_view s) {
        for (char c : s) {
            put(c);
        }
    }
    // Appends printf-style formatted text.
    void format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // The bytes written so far.
    std::string_view data() const { return {buffer, pos}; }
};

// A white text drawn with its top-left corner at (x, y).
struct Label {
    int x = 0;
    int y = 0;
    pelmsdl::RenderedTextBuffer renderedBuffer;
    CharBuffer charBuffer;

    Label() = default;
    Label(int x, int y) : x(x), y(y) {}

    void reset() { charBuffer.reset(); }
    // Renders the text again if it changed, then copies it at native size.
    void draw(SDL_Renderer* display);
};

// A white text aligned inside a box, `padding` pixels in from each edge. The
// text is not clipped: a text wider than the box runs past it.
struct AlignedLabel {
    SDL_Rect rect{0, 0, 0, 0};
    pelmsdl::RenderedTextBuffer renderedBuffer;
    CharBuffer charBuffer;
    Alignment horizontalAlignment = Alignment::start;
    Alignment verticalAlignment = Alignment::center;
    int padding = 0;

    void reset() { charBuffer.reset(); }
    void draw(SDL_Renderer* display);
};

} // namespace zarvo::ui
