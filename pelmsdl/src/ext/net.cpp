// SDL2_net start-up.
#include "pelmsdl/ext/net.hpp"

namespace pelmsdl {

void initNet() {
    if (SDLNet_Init() != 0) {
        throw SDLNetException();
    }
}

} // namespace pelmsdl
