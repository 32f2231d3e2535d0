/*
 * Runs the button's press-then-release click cycle and draws it, picking the face from the armed
 * flag and from whether the pointer is over the box.
 */
#include "zarvo/ui/button.hpp"

namespace zarvo::ui {

void Button::setText(std::string_view text) {
    label.reset();
    label.charBuffer.write(text);
}

void Button::handle(pelmsdl::MouseButtonDown ev) {
    if (pelmsdl::contains(rect(), ev.x, ev.y)) {
        pressedDown = true;
    }
}

void Button::handle(pelmsdl::MouseButtonUp ev) {
    if (pressedDown && pelmsdl::contains(rect(), ev.x, ev.y) && onClick) {
        onClick();
    }
    // Disarmed on every release, so letting go outside the box cancels the click and the next one
    // needs a fresh press.
    pressedDown = false;
}

void Button::draw(SDL_Renderer* display, pelmsdl::MouseState mouse) {
    bool hover = pelmsdl::contains(rect(), mouse.x, mouse.y);
    if (pressedDown && hover) {
        drawBorderedBox(display, rect(), 1, colorBorderHi, colorBg);
    } else {
        drawButtonBox(display, rect(), hover && !pressedDown);
    }
    label.draw(display);
}

} // namespace zarvo::ui
