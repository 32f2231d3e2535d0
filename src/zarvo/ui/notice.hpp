// A message that a screen shows to the player, such as why joining a game
// failed: printed on the console once and drawn in a box until it is cleared.
#pragma once

#include "zarvo/ui/base.hpp"

#include <SDL.h>

#include <string>
#include <string_view>
#include <vector>

namespace zarvo::ui {

struct Notice {
    // The whole message; empty: nothing is shown.
    std::string text;

    // Prints message as one console line and shows it from the next draw on.
    void show(std::string message);
    void clear() { text.clear(); }
    bool empty() const { return text.empty(); }

    // Draws the message into box as at most maxLines lines of the UI font,
    // broken at blanks; what does not fit the last line is cut and ends in
    // "..." (a single line keeps both ends of the message and cuts its
    // middle). Nothing is drawn outside the box.
    void draw(SDL_Renderer* display, SDL_Rect box, int maxLines);

  private:
    std::vector<Label> lines;
};

// The message broken into at most maxLines lines of at most width characters
// (UTF-8 code points), at blanks where possible; a message that needs more
// lines ends in "..." on the last one, or, on a single line, has its middle
// replaced by "...".
std::vector<std::string> wrapText(std::string_view message, int width, int maxLines);

} // namespace zarvo::ui
