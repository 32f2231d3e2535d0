/*
 * Formats an action as its id and map point, in decimal.
 */
#include "zarvo/control/action.hpp"

namespace zarvo::control {

std::string Action::toString() const {
    return "Action(" + std::to_string(id) + ", " + std::to_string(x) + ", " + std::to_string(y) +
           ")";
}

} // namespace zarvo::control
