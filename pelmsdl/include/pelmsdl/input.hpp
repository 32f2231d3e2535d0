// Mouse and keyboard state queries.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <span>

namespace pelmsdl {

// Pointer position in window pixels (relative to the window with the mouse
// focus) and the three main buttons.
struct MouseState {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool left = false;
    bool middle = false;
    bool right = false;
};

// The current pointer position and buttons (SDL_GetMouseState).
MouseState getMouseState();

// Builds a MouseState from a position and SDL's button mask: left, middle and
// right are the mask bits of buttons 1, 2 and 3 (values 1, 2 and 4).
MouseState mouseStateFromMask(int x, int y, std::uint32_t buttons);

// SDL's own key-state array, indexed by SDL scancode, with the length SDL
// reports; an entry is non-zero (1) while the key is held. It is not a copy:
// it stays valid for the program's life and changes as events are polled.
std::span<const Uint8> getKeyboardState();

} // namespace pelmsdl
