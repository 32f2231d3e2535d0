// A push button: a face with a text label that runs its click action when a
// mouse button is pressed and released inside it.
#pragma once

#include "zarvo/ui/base.hpp"

#include <pelmsdl/events.hpp>
#include <pelmsdl/input.hpp>

#include <functional>
#include <string_view>

namespace zarvo::ui {

// Buttons are plain values; copying one copies its click action and shares
// its label's texture.
struct Button {
    AlignedLabel label = makeLabel();
    // True between a press inside the button and the next release.
    bool pressedDown = false;
    // Run on a click; may be empty.
    std::function<void()> onClick;

    // The button's box; owners place and size the button through it.
    SDL_Rect& rect() { return label.rect; }
    Alignment& horizontalAlignment() { return label.horizontalAlignment; }
    Alignment& verticalAlignment() { return label.verticalAlignment; }

    // Replaces the label's text (cut to the label's capacity).
    void setText(std::string_view text);

    // A press of any mouse button inside the box arms the button.
    void handle(pelmsdl::MouseButtonDown ev);
    // A release inside an armed button runs onClick (while still armed);
    // every release disarms it.
    void handle(pelmsdl::MouseButtonUp ev);

    // Draws the face (lighter under the pointer, darker while pressed under
    // the pointer) and the label. `mouse` is the current pointer position.
    void draw(SDL_Renderer* display, pelmsdl::MouseState mouse);

  private:
    static AlignedLabel makeLabel() {
        AlignedLabel l;
        l.padding = 3;
        return l;
    }
};

} // namespace zarvo::ui
