// Mouse and keyboard state queries.
#include "pelmsdl/input.hpp"

namespace pelmsdl {

// SDL_BUTTON(n) is the bit 1 << (n - 1); each flag tests one bit, so a mask of 5 gives left and
// right true and middle false, and other buttons' bits are ignored.
MouseState mouseStateFromMask(int x, int y, std::uint32_t buttons) {
    MouseState state;
    state.x = x;
    state.y = y;
    state.left = (buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) != 0;
    state.middle = (buttons & SDL_BUTTON(SDL_BUTTON_MIDDLE)) != 0;
    state.right = (buttons & SDL_BUTTON(SDL_BUTTON_RIGHT)) != 0;
    return state;
}

MouseState getMouseState() {
    int x = 0;
    int y = 0;
    const std::uint32_t buttons = SDL_GetMouseState(&x, &y);
    return mouseStateFromMask(x, y, buttons);
}

std::span<const Uint8> getKeyboardState() {
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    // count is SDL's length of its own array; the pointer is not freed.
    return std::span<const Uint8>(keys, static_cast<std::size_t>(count));
}

} // namespace pelmsdl
