// SDL2_net start-up.
#pragma once

#include "pelmsdl/system.hpp"

#include <SDL_net.h>

namespace pelmsdl {

// SDLNet_Init(); a non-zero result raises SDLNetException().
void initNet();

} // namespace pelmsdl
