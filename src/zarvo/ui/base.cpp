/*
 * Implements the shared UI drawing helpers and globals: bordered boxes, three-slice bars taken
 * from a named texture, alignment within a rectangle, formatting into a fixed buffer and the two
 * label kinds. Labels draw in white with the global font, by rendering their buffer's text to a
 * texture and copying it to the screen.
 */
#include "zarvo/ui/base.hpp"

#include "zarvo/game/base.hpp"

#include <algorithm>
#include <cassert>
#include <cstdarg>
#include <cstdio>

namespace zarvo::ui {

TTF_Font* font = nullptr;
std::int32_t screenWidth = 800;
std::int32_t screenHeight = 600;
bool mouseInWindow = true;

// By default a layer ignores text input and does nothing while covered.
void UILayer::onTextInput(SDL_TextInputEvent) {}

void UILayer::coveredLooping() {}

// Returning itself keeps the same layer in place; shared_from_this requires the layer to be owned
// by a std::shared_ptr.
std::shared_ptr<UILayer> UILayer::nextUI() {
    return shared_from_this();
}

void drawBorderedBox(SDL_Renderer* display, SDL_Rect rect, int border, pelmsdl::Color3 borderColor,
                     pelmsdl::Color3 fillColor) {
    // The border lies outside rect: with rect {10, 10, 100, 50} and border 3, the frame spans x 7
    // to 112 and y 7 to 62, and rect itself is filled last.
    pelmsdl::setColor(display, borderColor);
    // Top and bottom span the rectangle's width; the sides are taller and
    // cover the corners.
    pelmsdl::fillRect(display, {rect.x, rect.y - border, rect.w, border});
    pelmsdl::fillRect(display, {rect.x, rect.y + rect.h, rect.w, border});
    pelmsdl::fillRect(display, {rect.x - border, rect.y - border, border, rect.h + 2 * border});
    pelmsdl::fillRect(display, {rect.x + rect.w, rect.y - border, border, rect.h + 2 * border});
    pelmsdl::setColor(display, fillColor);
    pelmsdl::fillRect(display, rect);
}

void drawUIBox(SDL_Renderer* display, SDL_Rect rect) {
    drawBorderedBox(display, rect, 3, colorBorderLo, colorBg);
}

void drawButtonBox(SDL_Renderer* display, SDL_Rect rect, bool focus) {
    drawBorderedBox(display, rect, 1, colorBorderHi, focus ? colorFocus : colorFg);
}

void drawBar(SDL_Renderer* display, Camera cam, Num x, Num y, Num width, Num height, int num,
             int denom, pelmsdl::Color3 color) {
    // A gray bar at full length is drawn first, then the colored part for num / denom on top of
    // it.
    drawBarGraphic(display, cam, "bar_white", x, y, width, height, 1, 1, {80, 80, 80});
    drawBarGraphic(display, cam, "bar_white", x, y, width, height, num, denom, color);
}

void drawBarGraphic(SDL_Renderer* display, Camera cam, const std::string& name, Num x, Num y,
                    Num width, Num nHeight, int num, int denom, pelmsdl::Color3 color) {
    assert(denom != 0 && "drawBarGraphic: denominator 0");
    // Source slices of the texture: caps of 6 columns around a middle of 16.
    constexpr int cap = 6;
    constexpr int middle = 16;
    constexpr int textureHeight = 26;

    SDL_Texture* texture = game::getTextureOnce(display, name);
    int height = std::min(30, cam.transformSize(nHeight));
    // The tint stays on the shared texture until the next user sets its own.
    SDL_SetTextureColorMod(texture, color.r, color.g, color.b);

    // If width maps to 100 pixels and num / denom is 1/2, visibleWidth is 50: a 6-pixel left cap,
    // then the 16-column middle stretched to 44 pixels, and no right cap; at 1/1 the middle spans
    // 88 pixels and the right cap lands at left + 94.
    int visibleWidth = cam.transformSize(width * num / denom);
    // A fraction of zero or less draws nothing, though the tint is already set.
    if (visibleWidth <= 0) {
        return;
    }
    int left = cam.transformX(x);
    int top = cam.transformY(y);
    int w = std::min(cap, visibleWidth);
    pelmsdl::renderCopy(display, texture, SDL_Rect{0, 0, w, textureHeight},
                        SDL_Rect{left, top, w, height});

    visibleWidth -= cap;
    if (visibleWidth <= 0) {
        return;
    }
    int fullWidth = cam.transformSize(width);
    pelmsdl::renderCopy(
        display, texture, SDL_Rect{cap, 0, std::min(middle, visibleWidth), textureHeight},
        SDL_Rect{left + cap, top, std::min(fullWidth - 2 * cap, visibleWidth), height});

    // The middle covers at most fullWidth - 2 * cap, so the right cap appears only when the
    // fraction reaches the end.
    visibleWidth -= fullWidth - 2 * cap;
    if (visibleWidth <= 0) {
        return;
    }
    w = std::min(cap, visibleWidth);
    pelmsdl::renderCopy(display, texture, SDL_Rect{cap + middle, 0, w, textureHeight},
                        SDL_Rect{left + fullWidth - cap, top, w, height});
}

int computeAlignedStart(Alignment a, int start, int size, int innerSize) {
    switch (a) {
    case Alignment::start:
        return start;
    case Alignment::end:
        return start + size - innerSize;
    case Alignment::center:
        // An inner size of 40 centered in 100 from start 10 begins at 40; an inner size larger
        // than size begins before start.
        return start + (size - innerSize) / 2;
    }
    assert(false && "computeAlignedStart: invalid alignment");
    return start;
}

void CharBuffer::format(const char* fmt, ...) {
    // Only what still fits can be kept, so formatting into a buffer of the
    // full capacity loses nothing that put() would store.
    char tmp[capacity + 1];
    va_list args;
    va_start(args, fmt);
    // vsnprintf returns the length the whole output would have, which may exceed capacity, so it
    // is clamped before writing.
    int n = std::vsnprintf(tmp, sizeof tmp, fmt, args);
    va_end(args);
    assert(n >= 0 && "CharBuffer::format: invalid format");
    std::size_t len =
        static_cast<std::size_t>(n) < capacity ? static_cast<std::size_t>(n) : capacity;
    write(std::string_view(tmp, len));
}

namespace {
constexpr pelmsdl::Color3 white{255, 255, 255};
}

void Label::draw(SDL_Renderer* display) {
    renderedBuffer.setText(display, font, charBuffer.data(), white);
    if (renderedBuffer.texture != nullptr) {
        pelmsdl::renderCopy(display, renderedBuffer.texture, x, y);
    }
}

void AlignedLabel::draw(SDL_Renderer* display) {
    renderedBuffer.setText(display, font, charBuffer.data(), white);
    if (renderedBuffer.texture == nullptr) {
        return;
    }
    int w = pelmsdl::width(renderedBuffer.texture);
    int h = pelmsdl::height(renderedBuffer.texture);
    // padding is taken from both sides before aligning, so end-aligned text stops padding pixels
    // short of the rectangle's edge.
    int x = computeAlignedStart(horizontalAlignment, rect.x + padding, rect.w - 2 * padding, w);
    int y = computeAlignedStart(verticalAlignment, rect.y + padding, rect.h - 2 * padding, h);
    pelmsdl::renderCopy(display, renderedBuffer.texture, x, y);
}

} // namespace zarvo::ui
