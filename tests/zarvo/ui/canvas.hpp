// A software renderer over an in-memory surface, for drawing tests that read
// the pixels back.
#pragma once

#include <pelmsdl/events.hpp>
#include <pelmsdl/video.hpp>

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

namespace zarvo::testing {

// Holds one 8-bit colour. It converts implicitly from pelmsdl::Color3, so UI colours compare
// directly with pixels read back.
struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    Rgb() = default;
    Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) : r(r), g(g), b(b) {}
    Rgb(pelmsdl::Color3 c) : r(c.r), g(c.g), b(c.b) {}
    friend bool operator==(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
    // The channels are cast to int because std::uint8_t would otherwise stream as characters.
    friend std::ostream& operator<<(std::ostream& os, Rgb c) {
        return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
    }
};

inline const Rgb black{0, 0, 0};

// Owns an ARGB8888 surface and the software renderer drawing into it. Copying is deleted because
// the destructor frees both.
class Canvas {
  public:
    // If the surface or renderer cannot be made, a non-fatal test failure is recorded and the
    // constructor returns before setting the blend mode and clearing.
    Canvas(int w, int h) : w_(w), h_(h) {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
        if (renderer_ == nullptr) {
            ADD_FAILURE() << "no software renderer: " << SDL_GetError();
            return;
        }
        // With blending on, draws whose alpha is below 255 mix with the pixels already there
        // instead of replacing them.
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        // Starting from black gives every test a known background.
        fill(black);
    }
    ~Canvas() {
        // The renderer is destroyed before the surface it draws into is freed.
        if (renderer_ != nullptr) {
            SDL_DestroyRenderer(renderer_);
        }
        if (surface_ != nullptr) {
            SDL_FreeSurface(surface_);
        }
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    SDL_Renderer* renderer() const { return renderer_; }
    int width() const { return w_; }
    int height() const { return h_; }

    // Clears the whole target with an opaque colour.
    void fill(Rgb c) {
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
        SDL_RenderClear(renderer_);
    }

    // The pixel at (x, y), read back through the renderer.
    Rgb at(int x, int y) const {
        SDL_Rect r{x, y, 1, 1};
        std::uint32_t px = 0;
        // Reads a 1x1 rectangle, so a pitch of 4 bytes holds the whole row. On failure px stays 0
        // and the result is black.
        if (SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_ARGB8888, &px, 4) != 0) {
            ADD_FAILURE() << "SDL_RenderReadPixels: " << SDL_GetError();
        }
        // In ARGB8888, red is in bits 16..23, green in bits 8..15 and blue in bits 0..7, and alpha
        // is dropped. For example 0xFF112233 gives (0x11, 0x22, 0x33).
        return Rgb(static_cast<std::uint8_t>(px >> 16), static_cast<std::uint8_t>(px >> 8),
                   static_cast<std::uint8_t>(px));
    }

    // Every pixel, row by row.
    std::vector<Rgb> pixels() const {
        // The size is computed in size_t before multiplying. Rows are w_ * 4 bytes, so pixel (x,
        // y) sits at index y * w_ + x.
        std::vector<std::uint32_t> raw(static_cast<std::size_t>(w_) * h_);
        if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, raw.data(),
                                 w_ * 4) != 0) {
            ADD_FAILURE() << "SDL_RenderReadPixels: " << SDL_GetError();
        }
        std::vector<Rgb> out;
        out.reserve(raw.size());
        for (std::uint32_t px : raw) {
            out.emplace_back(static_cast<std::uint8_t>(px >> 16),
                             static_cast<std::uint8_t>(px >> 8), static_cast<std::uint8_t>(px));
        }
        return out;
    }

    // Compares every pixel with expected(x, y); reports the first few
    // mismatches and returns whether all matched.
    bool matches(const std::function<Rgb(int, int)>& expected) const {
        // Reads the canvas once, then scans every pixel even after failures. Only the first five
        // mismatches are reported, so one wrong area does not flood the output.
        std::vector<Rgb> got = pixels();
        int failures = 0;
        for (int y = 0; y < h_; ++y) {
            for (int x = 0; x < w_; ++x) {
                Rgb have = got[static_cast<std::size_t>(y) * w_ + x];
                Rgb want = expected(x, y);
                if (!(want == have)) {
                    if (failures < 5) {
                        ADD_FAILURE() << "pixel (" << x << ", " << y << "): got " << have
                                      << ", expected " << want;
                    }
                    ++failures;
                }
            }
        }
        return failures == 0;
    }

    // The smallest rectangle holding every pixel that differs from
    // `background`; empty (w = h = 0) when there is none.
    SDL_Rect inkBounds(Rgb background = Rgb(0, 0, 0)) const {
        std::vector<Rgb> got = pixels();
        // The minimums start past the canvas and the maximums at -1, so maxX staying negative
        // means no pixel differed. A single differing pixel at (3, 7) yields {3, 7, 1, 1}.
        int minX = w_, minY = h_, maxX = -1, maxY = -1;
        for (int y = 0; y < h_; ++y) {
            for (int x = 0; x < w_; ++x) {
                if (!(got[static_cast<std::size_t>(y) * w_ + x] == background)) {
                    minX = std::min(minX, x);
                    minY = std::min(minY, y);
                    maxX = std::max(maxX, x);
                    maxY = std::max(maxY, y);
                }
            }
        }
        if (maxX < 0) {
            return SDL_Rect{0, 0, 0, 0};
        }
        return SDL_Rect{minX, minY, maxX - minX + 1, maxY - minY + 1};
    }

    // Whether some pixel has exactly colour c.
    bool has(Rgb c) const {
        // Reads back the whole canvas on each call.
        for (Rgb p : pixels()) {
            if (p == c) {
                return true;
            }
        }
        return false;
    }

  private:
    int w_;
    int h_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

// Uses half-open bounds. With {10, 20, 30, 10}, x = 39 is inside and x = 40 is not, and a rect
// with zero width or height contains no point.
inline bool inside(SDL_Rect r, int x, int y) {
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// Mouse-button events as the frame loop hands them to a screen.
inline pelmsdl::MouseButtonDown down(int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    // Value-initialising the event zeroes every field that is not set below. The button defaults
    // to the left one.
    pelmsdl::MouseButtonDown ev{};
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button = button;
    ev.x = x;
    ev.y = y;
    return ev;
}

inline pelmsdl::MouseButtonUp up(int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    pelmsdl::MouseButtonUp ev{};
    ev.type = SDL_MOUSEBUTTONUP;
    ev.button = button;
    ev.x = x;
    ev.y = y;
    return ev;
}

} // namespace zarvo::testing
