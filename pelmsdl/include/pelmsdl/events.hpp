// The frame loop and the input records that let handlers overload on event
// kind.
#pragma once

#include <SDL.h>

#include <chrono>
#include <functional>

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

// Keeps a frame loop from drawing more frames than the display shows where
// presenting a frame does not wait for the display (headless and virtual
// displays, drivers without vsync). Frames get slots `period` apart: a frame
// that ends before its slot waits until it; with vsync in effect the
// presentation has already waited and there is nothing left to wait. A frame
// that ends late does not wait, and the next one may catch up by at most one
// slot: a loop more than a whole period behind starts its slots afresh
// instead of racing through the ones it missed. Over any stretch of time the
// loop shows at most one frame per period, plus two.
class FramePacer {
  public:
    using Duration = std::chrono::nanoseconds;
    // The current time, from any fixed origin.
    using Clock = std::function<Duration()>;
    // Waits for the given time.
    using Wait = std::function<void(Duration)>;

    // The steady clock, and the calling thread sleeps.
    FramePacer();
    FramePacer(Clock now, Wait wait);

    // Called once at the end of every frame, after it was presented.
    void endFrame(Duration period);

  private:
    Clock now_;
    Wait wait_;
    bool started_ = false;
    Duration due_{}; // when the current frame may end at the earliest
};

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
