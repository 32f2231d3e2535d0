// Renderer creation, colours, rectangle fills, texture copies and the integer
// rectangle functions.
//
// Rectangles are SDL_Rect {x, y, w, h}. A rectangle covers the columns
// x .. x + w - 1 and the rows y .. y + h - 1: right() and bottom() are the last
// column and row inside it, and contains() and collide() test inclusively.
//
// Colours: Color3 {r, g, b} draws opaque (alpha 255); Color4 {r, g, b, a}
// carries its alpha. Write them as setColor(display, {200, 200, 200}) or
// setColor(display, Color4{255, 0, 0, 128}), or pass the bytes separately.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>

namespace pelmsdl {

// Three-byte colour, drawn with alpha 255.
struct Color3 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

// Four-byte colour with alpha. It has a four-argument constructor so that a
// braced list of three bytes always means Color3.
struct Color4 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;

    constexpr Color4() = default;
    constexpr Color4(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha)
        : r(red), g(green), b(blue), a(alpha) {}
};

// SDL_CreateRenderer(window, -1, flags); the result is returned unchecked.
SDL_Renderer* createRenderer(SDL_Window* window, std::uint32_t flags);

// The time between two frames of a display that shows `refreshRate` frames a
// second; a rate of 0 or less means it is unknown and counts as 60.
std::chrono::nanoseconds framePeriod(int refreshRate);

// The frame time of the display that shows the renderer's window: from that
// display's refresh rate, or 1/60 s where it is unknown (a renderer without a
// window, a driver that reports no rate).
std::chrono::nanoseconds framePeriod(SDL_Renderer* renderer);

// ---- rectangles (pure integer arithmetic, no overflow checks) --------------
// With extreme coordinates the sums and differences wrap as 32-bit signed
// integers; they are computed in unsigned arithmetic, where wrapping is
// defined.

namespace rectdetail {
constexpr int wrapAdd(int a, int b) {
    return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr int wrapSub(int a, int b) {
    return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
} // namespace rectdetail

inline int width(SDL_Rect r) {
    return r.w;
}
inline int height(SDL_Rect r) {
    return r.h;
}
// Last column inside r: x + w - 1.
inline int right(SDL_Rect r) {
    return rectdetail::wrapSub(rectdetail::wrapAdd(r.x, r.w), 1);
}
// Last row inside r: y + h - 1.
inline int bottom(SDL_Rect r) {
    return rectdetail::wrapSub(rectdetail::wrapAdd(r.y, r.h), 1);
}

// True when (x, y) lies in r, all four edges inclusive.
bool contains(SDL_Rect r, int x, int y);

// True when a and b share at least one pixel; rectangles that only touch
// (a.x + a.w == b.x) are apart.
bool collide(SDL_Rect a, SDL_Rect b);

// The intersection of a and b; w and h come out zero or negative when they do
// not overlap (no clamping).
SDL_Rect overlap(SDL_Rect a, SDL_Rect b);

// minor, given relative to major's top-left corner, cut to major's size:
// {max(minor.x, 0), max(minor.y, 0), min(minor.w, major.w - minor.x, major.w),
//  min(minor.h, major.h - minor.y, major.h)}. The result is still relative.
SDL_Rect subrect(SDL_Rect major, SDL_Rect minor);

// relative shifted by origin's top-left corner.
SDL_Rect absolute(SDL_Rect origin, SDL_Rect relative);

// absolute(major, subrect(major, minor)).
SDL_Rect absoluteSubrect(SDL_Rect major, SDL_Rect minor);

// ---- draw colour and fills (SDL results not examined) ----------------------

SDL_Renderer* setColor(SDL_Renderer* r, Color3 color);
SDL_Renderer* setColor(SDL_Renderer* r, Color4 color);
SDL_Renderer* setColor(SDL_Renderer* r, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
SDL_Renderer* setColor(SDL_Renderer* r, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                       std::uint8_t alpha);

// SDL_RenderFillRect with the current draw colour.
void fillRect(SDL_Renderer* r, SDL_Rect rect);

// ---- texture copies ---------------------------------------------------------
// Every form ends in SDL_RenderCopy; a result of -1 raises SDLException with
// SDL's error text. The whole-texture forms first query the texture size, and
// a failing query raises the same way.

// Source and destination as pointers (null means the whole texture / target).
void renderCopy(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* src, const SDL_Rect* dst);
// Source stretched into destination.
void renderCopy(SDL_Renderer* r, SDL_Texture* t, SDL_Rect src, SDL_Rect dst);
// Source copied unscaled to {x, y, src->w, src->h}; src must not be null.
void renderCopy(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* src, int x, int y);
// Source copied unscaled to {x, y, src.w, src.h}.
void renderCopy(SDL_Renderer* r, SDL_Texture* t, SDL_Rect src, int x, int y);
// Whole texture at native size with its top-left corner at (x, y).
void renderCopy(SDL_Renderer* r, SDL_Texture* t, int x, int y);
// Whole texture stretched into *dst.
void renderCopy(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* dst);
// Whole texture stretched into dst.
void renderCopy(SDL_Renderer* r, SDL_Texture* t, SDL_Rect dst);

// ---- textures and surfaces ----------------------------------------------------

// Texture width and height from SDL_QueryTexture; -1 from SDL raises
// SDLException.
int width(SDL_Texture* t);
int height(SDL_Texture* t);

// SDL_CreateTextureFromSurface; null raises SDLException with SDL's error
// text. The surface stays the caller's.
SDL_Texture* fromSurface(SDL_Renderer* r, SDL_Surface* s);

// SDL_FreeSurface.
void free(SDL_Surface* s);

} // namespace pelmsdl
