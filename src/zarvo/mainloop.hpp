// The program's spine: start-up of the SDL libraries and the frame loop that
// drives the current screen.
#pragma once

#include "zarvo/ui/base.hpp"

#include <pelmsdl/events.hpp>

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

namespace zarvo {

// The handler of the frame loop. Every frame the loop hands it each pending
// event, which goes to the current screen, and then calls looping(), which
// updates, draws and presents the screen and switches to the screen it names
// as its successor.
struct MainLoop {
    // The command-line arguments after the program's own name.
    std::vector<std::string> args;
    // The window's renderer; set by beginLoop.
    SDL_Renderer* display = nullptr;
    // The current screen.
    std::shared_ptr<ui::UILayer> uiLayer;
    bool keepLooping = true;

    // Builds the first screen, then opens the window and its renderer and
    // loads the UI font.
    void beginLoop();

    void on(pelmsdl::MouseButtonDown ev);
    void on(pelmsdl::MouseButtonUp ev);
    void on(SDL_MouseMotionEvent ev);
    void on(SDL_MouseWheelEvent ev);
    void on(pelmsdl::KeyDown ev);
    void on(SDL_TextInputEvent ev);
    void on(SDL_WindowEvent ev);
    void on(SDL_QuitEvent ev);

    // Once per frame, after the frame's events.
    void looping();
};

// The screen the program starts with, chosen from the command line. Raises
// std::runtime_error("Invalid usage") for a command line it does not accept.
std::shared_ptr<ui::UILayer> makeFirstScreen(const std::vector<std::string>& args);

// Starts the SDL libraries, prints the start-up lines and runs the frame loop
// until the window is closed. Returns the exit status.
int main(const std::vector<std::string>& args);

} // namespace zarvo
