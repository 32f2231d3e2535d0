// Start-up of SDL, window creation, the wrapper's exception family and the
// result check sdlEnforce.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pelmsdl {

// Raised wherever the wrapper checks an SDL result. Without arguments the
// message is SDL's current error text (SDL_GetError).
class SDLException : public std::runtime_error {
  public:
    SDLException();
    explicit SDLException(const std::string& message);
};

// Failures of SDL2_ttf. Without arguments the message is SDL's current error
// text.
class SDLTTFException : public SDLException {
  public:
    SDLTTFException();
    explicit SDLTTFException(const std::string& message);
};

// Failures of SDL2_net. Without arguments the message is SDLNet_GetError's
// current text.
class SDLNetException : public SDLException {
  public:
    SDLNetException();
    explicit SDLNetException(const std::string& message);
};

// Starts SDL with timer, audio, video, joystick, haptic, game controller and
// events: initSDL(29233).
void initSDL();

// Prints "init(<flags in decimal>)", calls SDL_Init(flags) and prints
// "Initialized". If SDL_Init returns -1 it prints "Initiliziation failed" and
// raises SDLException("Initialization failed"). All lines go to standard
// output, flushed at once.
void initSDL(std::uint32_t flags);

// Returns value unchanged, unless it is -1: then raises SDLException() with
// SDL's error text. Other negative values pass.
int sdlEnforce(int value);

// SDL_CreateWindow with the given values. The result is returned unchecked
// (null when SDL could not make the window).
SDL_Window* createWindow(std::string_view name, int x, int y, int width, int height,
                         std::uint32_t flags);

// createWindow centred on both axes (SDL_WINDOWPOS_CENTERED). Unchecked.
SDL_Window* createCenteredWindow(std::string_view name, int width, int height, std::uint32_t flags);

// Whether the video driver `current` shows nothing anyone can see ("offscreen"
// or "dummy") although `requested` (the SDL_VIDEODRIVER setting: a
// comma-separated list of driver names, null or empty when unset) did not name
// it. SDL falls back to such a driver when it finds no display.
bool isUnrequestedHeadlessDriver(const char* current, const char* requested);

// Raises SDLException("no display: set DISPLAY, or SDL_VIDEODRIVER for a
// headless run") when SDL's current video driver is an unrequested headless
// one, so that the program ends instead of running with no visible window.
// An explicit SDL_VIDEODRIVER=dummy (or offscreen) passes.
void requireDisplay();

} // namespace pelmsdl
