// What one player contributes to one lockstep tick, and the interface of the
// local sources of such actions. Part of the game control module; kept in a
// header of its own so that the wire protocol can carry actions.
#pragma once

#include <cstdint>
#include <string>

namespace zarvo::control {

struct Action {
    std::int32_t id = 0; // 0 invalid (none yet), 1 no-op, 2 activate, 1000-1999 build
    std::int32_t x = 0;  // map point, world units
    std::int32_t y = 0;

    bool isInvalid() const { return id == 0; }
    bool isNop() const { return id == 1; }
    bool isActionBar() const { return id >= 1000 && id < 2000; }
    bool operator==(const Action&) const = default;

    // "Action(1003, 200, 136)".
    std::string toString() const;
};

// A local source of one player's actions (the game screen).
class PlayerController {
  public:
    virtual ~PlayerController() = default;
    // Index of the controlled player in World::players.
    virtual int getControlledPlayerIndex() = 0;
    // The offered action; invalid while there is none.
    virtual Action getAction() = 0;
    // The offered action was taken.
    virtual void reset() = 0;
};

} // namespace zarvo::control
