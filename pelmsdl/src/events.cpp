// Input records of the frame loop.
#include "pelmsdl/events.hpp"

namespace pelmsdl {

KeyDown eventKeyDown(const SDL_Event& event) {
    return KeyDown{event.key};
}

MouseButtonDown eventMouseButtonDown(const SDL_Event& event) {
    return MouseButtonDown{event.button};
}

MouseButtonUp eventMouseButtonUp(const SDL_Event& event) {
    return MouseButtonUp{event.button};
}

} // namespace pelmsdl
