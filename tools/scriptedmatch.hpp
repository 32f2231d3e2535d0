#pragma once
// A scripted three-player match on the real content, for determinism checks.
//
// The match starts as every networked match does (makeGameControl over a lobby
// with all three slots taken) and is driven by the game control itself: one
// scripted player controller per player offers that player's action for the
// tick being collected, a no-op when the script has none. Every peer running
// the same script must see the same world fingerprint after every tick, alone
// in one process or in lockstep with others over the network.

#include "zarvo/control/game.hpp"
#include "zarvo/data/definitions.hpp"
#include "zarvo/game/base.hpp"
#include "zarvo/lobby.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zarvo::tools {

// What a player does in one tick: id 2 activates at (x, y); 1000 + i builds
// action-bar entry i with its centre near (x, y). A script holds at most one
// action per player and tick.
struct ScriptedAction {
    int tick;
    int player;
    int id;
    int x;
    int y;
};

// The standard script: builds of every action-bar kind, repeated activations
// of every player's buildings, over several hundred ticks.
std::vector<ScriptedAction> standardScript(const data::Definitions& definitions);

// The lobby of a scripted match: slot i has faction i and is held by
// connection i + 1 (the host holds slot 0).
LobbyState scriptedLobby();

// Offers one player's scripted actions: for the tick that its control is
// collecting (the world's tick count), the script's action or else a no-op.
// With holdBack > 0 each offer is held back for a few frames (between 0 and
// holdBack, varying by tick and player), so that peers act on different
// frames.
class ScriptedController : public control::PlayerController {
  public:
    ScriptedController(const game::World& world, int player,
                       const std::vector<ScriptedAction>& script, int holdBack = 0);

    int getControlledPlayerIndex() override { return player_; }
    control::Action getAction() override;
    void reset() override { framesAsked_ = 0; }

  private:
    const game::World& world_;
    int player_;
    std::vector<ScriptedAction> actions_; // this player's, by tick
    int holdBack_;
    int framesAsked_ = 0;
};

class ScriptedMatch {
  public:
    // The standard script over the given content.
    explicit ScriptedMatch(const std::string& definitionsPath = "data/definitions.sdl");
    ScriptedMatch(std::vector<ScriptedAction> script,
                  const std::string& definitionsPath = "data/definitions.sdl");

    // One frame of the control and the tick it completes.
    void step();
    int ticksDone() const { return control_->world->iteration; }
    std::uint64_t fingerprint() const;

    game::World& world() { return *control_->world; }
    const data::Definitions& definitions() const { return control_->definitions; }
    control::GameControl& control() { return *control_; }

  private:
    void addControllers();

    std::unique_ptr<control::GameControl> control_;
    std::vector<ScriptedAction> script_;
    std::vector<std::unique_ptr<ScriptedController>> controllers_;
};

// Fingerprints after each of `ticks` ticks of the standard script.
std::vector<std::uint64_t>
runStandardMatch(int ticks, const std::string& definitionsPath = "data/definitions.sdl");

} // namespace zarvo::tools
