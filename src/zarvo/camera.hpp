#pragma once
// The view onto the map: which world point sits at the window's top-left
// corner and how far the map is magnified. A camera maps world coordinates
// (Num) to screen pixels and back; it is a plain value, copied into every
// drawing call, and never touches the simulation.

#include "zarvo/num.hpp"

#include <SDL.h>

namespace zarvo {

struct Camera {
    // World point shown at screen pixel (0, 0).
    Num x;
    Num y;
    // How far between the previous and the current tick moving units are drawn
    // (-1 right after a tick, 0 one tick interval later, above 0 when overdue).
    Num ticksForward;
    // Magnification: 1.01^zoomExp screen pixels per world unit.
    int zoomExp = 0;

    // The scale, recomputed on every call.
    Num zoom() const;

    // World to screen; the results truncate toward zero.
    int transformX(Num n) const;
    int transformY(Num n) const;
    int transformSize(Num n) const;
    int transformX(int i) const;
    int transformY(int i) const;
    int transformSize(int i) const;
    // A rectangle in integer world units to screen pixels.
    SDL_Rect transform(SDL_Rect r) const;

    // Screen to world; the results truncate toward zero.
    int backtraceX(int n) const;
    int backtraceY(int n) const;
    // A screen length in world units, kept fractional.
    Num backtrackSize(int n) const;
};

} // namespace zarvo
