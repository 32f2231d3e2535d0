// The frame loop and the input records that let handlers overload on event
// kind.
#pragma once

#include <SDL.h>

namespace pelmsdl {

// A key press (auto-repeats included, with SDL's `repeat` field set): exactly
// SDL's keyboard event fields, as a type of its own.
struct KeyDown : SDL_KeyboardEvent {};

// A mouse button press: exactly SDL's mouse button event fields.
struct MouseButtonDown : SDL_MouseButtonEvent {};

// A mouse button release: exactly SDL's mouse button event fields.
struct MouseButtonUp : SDL_MouseButtonEvent {};

// Copy the event's keyboard or mouse-button member into the record.
KeyDown eventKeyDown(const SDL_Event& event);
MouseButtonDown eventMouseButtonDown(const SDL_Event& event);
MouseButtonUp eventMouseButtonUp(const SDL_Event& event);

// The frame loop. The handler is taken by value and every call goes to this
// one copy. It must offer beginLoop(), a bool keepLooping, looping() and
//   on(SDL_QuitEvent), on(SDL_WindowEvent), on(KeyDown), on(SDL_TextInputEvent),
//   on(SDL_MouseMotionEvent), on(MouseButtonDown), on(MouseButtonUp),
//   on(SDL_MouseWheelEvent).
// Each frame hands every pending event to its `on` (key releases, text editing
// and all other kinds are ignored) and then calls looping() once.
// keepLooping is tested only between frames: clearing it during a frame still
// delivers the rest of that frame's events and one more looping(). The loop
// never waits itself; its pace comes from the handler's presentation.
template <typename T> void eventLoop(T handler) {
    handler.beginLoop();
    while (handler.keepLooping) {
        SDL_Event event{};
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
            case SDL_QUIT:
                handler.on(event.quit);
                break;
            case SDL_WINDOWEVENT:
                handler.on(event.window);
                break;
            case SDL_KEYDOWN:
                handler.on(eventKeyDown(event));
                break;
            case SDL_TEXTINPUT:
                handler.on(event.text);
                break;
            case SDL_MOUSEMOTION:
                handler.on(event.motion);
                break;
            case SDL_MOUSEBUTTONDOWN:
                handler.on(eventMouseButtonDown(event));
                break;
            case SDL_MOUSEBUTTONUP:
                handler.on(eventMouseButtonUp(event));
                break;
            case SDL_MOUSEWHEEL:
                handler.on(event.wheel);
                break;
            default:
                break;
            }
        }
        handler.looping();
    }
}

} // namespace pelmsdl
