// Start-up, errors and window creation.
#include "pelmsdl/system.hpp"

#include <SDL_net.h>

#include <iostream>
#include <string>

namespace pelmsdl {

// runtime_error copies SDL_GetError's text when the exception is made, so later SDL calls do not
// change its message.
SDLException::SDLException() : std::runtime_error(SDL_GetError()) {}
SDLException::SDLException(const std::string& message) : std::runtime_error(message) {}

// Reads SDL_GetError, not a separate text of SDL2_ttf's.
SDLTTFException::SDLTTFException() : SDLException(std::string(SDL_GetError())) {}
SDLTTFException::SDLTTFException(const std::string& message) : SDLException(message) {}

// This one call is why system.cpp includes SDL_net.h.
SDLNetException::SDLNetException() : SDLException(std::string(SDLNet_GetError())) {}
SDLNetException::SDLNetException(const std::string& message) : SDLException(message) {}

// Every subsystem of the classic set; newer SDL versions add the sensor
// subsystem to SDL_INIT_EVERYTHING, which the program does not start.
constexpr std::uint32_t allSubsystems = SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO |
                                        SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC |
                                        SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS;
// The flags are 1 + 16 + 32 + 512 + 4096 + 8192 + 16384 = 29233, the value the header gives for
// initSDL().
static_assert(allSubsystems == 29233);

void initSDL() {
    initSDL(allSubsystems);
}

void initSDL(std::uint32_t flags) {
    // std::endl flushes each line, so the messages appear even if the program stops right after.
    std::cout << "init(" << flags << ")" << std::endl;
    if (SDL_Init(flags) == -1) {
        std::cout << "Initiliziation failed" << std::endl;
        throw SDLException("Initialization failed");
    }
    std::cout << "Initialized" << std::endl;
}

int sdlEnforce(int value) {
    // Only -1 raises: sdlEnforce(0) returns 0 and sdlEnforce(-2) returns -2.
    if (value == -1) {
        throw SDLException();
    }
    return value;
}

SDL_Window* createWindow(std::string_view name, int x, int y, int width, int height,
                         std::uint32_t flags) {
    // Copied into a std::string because SDL_CreateWindow needs a zero-terminated title.
    const std::string title(name);
    return SDL_CreateWindow(title.c_str(), x, y, width, height, flags);
}

SDL_Window* createCenteredWindow(std::string_view name, int width, int height,
                                 std::uint32_t flags) {
    return createWindow(name, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
}

// Example: current "dummy" with requested "x11,dummy" returns false at the second name; with
// requested null it returns true.
bool isUnrequestedHeadlessDriver(const char* current, const char* requested) {
    if (current == nullptr ||
        (SDL_strcasecmp(current, "offscreen") != 0 && SDL_strcasecmp(current, "dummy") != 0)) {
        return false;
    }
    // SDL matches each name of the list against its drivers, ignoring case.
    const std::string list = requested != nullptr ? requested : "";
    std::size_t begin = 0;
    // The test is <= so that an empty list, or one ending in a comma, still yields a last, empty
    // name; begin passes list.size() only after that name.
    while (begin <= list.size()) {
        std::size_t end = list.find(',', begin);
        if (end == std::string::npos) {
            end = list.size();
        }
        const std::string name = list.substr(begin, end - begin);
        if (SDL_strcasecmp(name.c_str(), current) == 0) {
            return false;
        }
        begin = end + 1;
    }
    return true;
}

// SDL_GetCurrentVideoDriver returns null before video is initialised, and null counts as not
// headless, so the check only tells something after initSDL.
void requireDisplay() {
    // The hint falls back to the environment variable of the same name.
    if (isUnrequestedHeadlessDriver(SDL_GetCurrentVideoDriver(), SDL_GetHint("SDL_VIDEODRIVER"))) {
        throw SDLException("no display: set DISPLAY, or SDL_VIDEODRIVER for a headless run");
    }
}

} // namespace pelmsdl
