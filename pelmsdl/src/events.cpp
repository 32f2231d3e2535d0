// Input records and the pacing of the frame loop.
#include "pelmsdl/events.hpp"

#include <thread>
#include <utility>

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

FramePacer::FramePacer()
    : FramePacer(
          [] {
              return std::chrono::duration_cast<Duration>(
                  std::chrono::steady_clock::now().time_since_epoch());
          },
          [](Duration d) { std::this_thread::sleep_for(d); }) {}

FramePacer::FramePacer(Clock now, Wait wait) : now_(std::move(now)), wait_(std::move(wait)) {}

void FramePacer::endFrame(Duration period) {
    const Duration now = now_();
    if (!started_ || now > due_ + period) {
        // The first frame, or more than a whole frame behind.
        started_ = true;
        due_ = now + period;
        return;
    }
    if (now < due_) {
        wait_(due_ - now);
    }
    due_ += period;
}

} // namespace pelmsdl
