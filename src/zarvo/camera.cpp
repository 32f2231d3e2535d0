#include "zarvo/camera.hpp"

#include <cassert>
#include <cmath>

namespace zarvo {

Num Camera::zoom() const {
    return Num::fromDouble(std::pow(1.01, static_cast<double>(zoomExp)));
}

int Camera::transformX(Num n) const {
    return static_cast<int>(zoom() * (n - x));
}

int Camera::transformY(Num n) const {
    return static_cast<int>(zoom() * (n - y));
}

int Camera::transformSize(Num n) const {
    return static_cast<int>(n * zoom());
}

int Camera::transformX(int i) const {
    return transformX(Num(i));
}

int Camera::transformY(int i) const {
    return transformY(Num(i));
}

int Camera::transformSize(int i) const {
    return transformSize(Num(i));
}

SDL_Rect Camera::transform(SDL_Rect r) const {
    return SDL_Rect{transformX(r.x), transformY(r.y), transformSize(r.w), transformSize(r.h)};
}

// Screen to world divides by the scale, which stays at raw 1 or more for every
// zoom the game screen allows (zoomExp >= -696).
Num Camera::backtrackSize(int n) const {
    const Num z = zoom();
    assert(z.data >= 1 && "Camera: zoomed out too far");
    return Num(n) / z;
}

int Camera::backtraceX(int n) const {
    return static_cast<int>(x + backtrackSize(n));
}

int Camera::backtraceY(int n) const {
    return static_cast<int>(y + backtrackSize(n));
}

} // namespace zarvo
