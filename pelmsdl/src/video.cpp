// Renderer creation, colours, fills, texture copies and rectangle functions.
#include "pelmsdl/video.hpp"

#include "pelmsdl/system.hpp"

#include <algorithm>
#include <cassert>

namespace pelmsdl {

using rectdetail::wrapAdd;
using rectdetail::wrapSub;

SDL_Renderer* createRenderer(SDL_Window* window, std::uint32_t flags) {
    // -1 lets SDL choose the first driver that supports flags.
    return SDL_CreateRenderer(window, -1, flags);
}

std::chrono::nanoseconds framePeriod(int refreshRate) {
    constexpr int assumedRate = 60;
    // Integer division of one second in nanoseconds: 60 Hz gives 16666666 ns, 144 Hz gives 6944444
    // ns, and 0 or -5 fall back to 60.
    return std::chrono::nanoseconds(std::chrono::seconds(1)) /
           (refreshRate > 0 ? refreshRate : assumedRate);
}

std::chrono::nanoseconds framePeriod(SDL_Renderer* renderer) {
    // Each step that can fail ends at the 60 Hz fallback: a null renderer or window gives display
    // -1, and a failing mode query or a refresh_rate of 0 goes through framePeriod(0).
    SDL_Window* window = renderer != nullptr ? SDL_RenderGetWindow(renderer) : nullptr;
    const int display = window != nullptr ? SDL_GetWindowDisplayIndex(window) : -1;
    SDL_DisplayMode mode{};
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) {
        return framePeriod(0);
    }
    return framePeriod(mode.refresh_rate);
}

bool contains(SDL_Rect r, int x, int y) {
    // right and bottom are inclusive: for r {10, 10, 5, 5} the point (14, 14) is inside and (15,
    // 14) is not.
    return r.x <= x && x <= right(r) && r.y <= y && y <= bottom(r);
}

bool collide(SDL_Rect a, SDL_Rect b) {
    // Each test rejects one axis where a rectangle ends before the other begins; for a {0, 0, 10,
    // 10} and b {10, 0, 5, 5}, right(a) is 9 < 10, so they are apart.
    if (right(a) < b.x) {
        return false;
    }
    if (right(b) < a.x) {
        return false;
    }
    if (bottom(a) < b.y) {
        return false;
    }
    if (bottom(b) < a.y) {
        return false;
    }
    return true;
}

SDL_Rect overlap(SDL_Rect a, SDL_Rect b) {
    SDL_Rect result;
    result.x = std::max(a.x, b.x);
    result.y = std::max(a.y, b.y);
    // Example: a {0, 0, 10, 10} and b {5, 5, 10, 10} give {5, 5, 5, 5}; with b at {20, 0, 5, 5}, x
    // is 20 and w is 10 - 20 = -10.
    result.w = wrapSub(std::min(wrapAdd(a.x, a.w), wrapAdd(b.x, b.w)), result.x);
    result.h = wrapSub(std::min(wrapAdd(a.y, a.h), wrapAdd(b.y, b.h)), result.y);
    return result;
}

SDL_Rect subrect(SDL_Rect major, SDL_Rect minor) {
    SDL_Rect result;
    result.x = std::max(minor.x, 0);
    result.y = std::max(minor.y, 0);
    // Example with major.w 100: minor {-10, 0, 50, 20} gets x 0 and w min(50, 110, 100) = 50;
    // minor {80, 0, 50, 20} gets w min(50, 20, 100) = 20.
    result.w = std::min({minor.w, wrapSub(major.w, minor.x), major.w});
    result.h = std::min({minor.h, wrapSub(major.h, minor.y), major.h});
    return result;
}

SDL_Rect absolute(SDL_Rect origin, SDL_Rect relative) {
    // Only the position moves; the size of relative is kept.
    return SDL_Rect{wrapAdd(origin.x, relative.x), wrapAdd(origin.y, relative.y), relative.w,
                    relative.h};
}

SDL_Rect absoluteSubrect(SDL_Rect major, SDL_Rect minor) {
    return absolute(major, subrect(major, minor));
}

SDL_Renderer* setColor(SDL_Renderer* r, Color3 color) {
    // Alpha 255 makes Color3 always opaque; SDL's result is dropped and r returned so calls can be
    // chained.
    SDL_SetRenderDrawColor(r, color.r, color.g, color.b, 255);
    return r;
}

SDL_Renderer* setColor(SDL_Renderer* r, Color4 color) {
    SDL_SetRenderDrawColor(r, color.r, color.g, color.b, color.a);
    return r;
}

SDL_Renderer* setColor(SDL_Renderer* r, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return setColor(r, Color3{red, green, blue});
}

SDL_Renderer* setColor(SDL_Renderer* r, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                       std::uint8_t alpha) {
    return setColor(r, Color4{red, green, blue, alpha});
}

void fillRect(SDL_Renderer* r, SDL_Rect rect) {
    // rect is the function's own copy, so its address stays valid for the call.
    SDL_RenderFillRect(r, &rect);
}

void renderCopy(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* src, const SDL_Rect* dst) {
    // Every renderCopy form funnels into this one, so the -1 check lives in a single place.
    sdlEnforce(SDL_RenderCopy(r, t, src, dst));
}

void renderCopy(SDL_Renderer* r, SDL_Texture* t, SDL_Rect src, SDL_Rect dst) {
    renderCopy(r, t, &src, &dst);
}

void renderCopy(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* src, int x, int y) {
    assert(src != nullptr);
    // The destination takes its size from src, so the copy is 1:1.
    const SDL_Rect dst{x, y, src->w, src->h};
    renderCopy(r, t, src, &dst);
}

void renderCopy(SDL_Renderer* r, SDL_Texture* t, SDL_Rect src, int x, int y) {
    renderCopy(r, t, &src, x, y);
}

void renderCopy(SDL_Renderer* r, SDL_Texture* t, int x, int y) {
    int w = 0;
    int h = 0;
    sdlEnforce(SDL_QueryTexture(t, nullptr, nullptr, &w, &h));
    // Example: a 64x32 texture at (10, 20) copies {0, 0, 64, 32} to {10, 20, 64, 32}.
    const SDL_Rect src{0, 0, w, h};
    renderCopy(r, t, &src, x, y);
}

void renderCopy(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* dst) {
    int w = 0;
    int h = 0;
    sdlEnforce(SDL_QueryTexture(t, nullptr, nullptr, &w, &h));
    // The queried size becomes an explicit full source rectangle.
    const SDL_Rect src{0, 0, w, h};
    renderCopy(r, t, &src, dst);
}

void renderCopy(SDL_Renderer* r, SDL_Texture* t, SDL_Rect dst) {
    renderCopy(r, t, &dst);
}

int width(SDL_Texture* t) {
    int w = 0;
    // Null for the unused outputs lets SDL_QueryTexture fill only w.
    sdlEnforce(SDL_QueryTexture(t, nullptr, nullptr, &w, nullptr));
    return w;
}

int height(SDL_Texture* t) {
    int h = 0;
    sdlEnforce(SDL_QueryTexture(t, nullptr, nullptr, nullptr, &h));
    return h;
}

SDL_Texture* fromSurface(SDL_Renderer* r, SDL_Surface* s) {
    SDL_Texture* texture = SDL_CreateTextureFromSurface(r, s);
    // Callers get either a texture or an exception, never null.
    if (texture == nullptr) {
        throw SDLException();
    }
    return texture;
}

void free(SDL_Surface* s) {
    SDL_FreeSurface(s);
}

} // namespace pelmsdl
