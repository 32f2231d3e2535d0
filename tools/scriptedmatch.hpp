#pragma once
// A scripted three-player match on the real content, for determinism checks.
//
// It starts like a networked match (three players, start money, the twelve
// "Base1" start buildings) and applies a fixed list of player actions on fixed
// ticks the way every peer applies them: activations through
// World::tryActivation and action-bar builds snapped to the 16-unit grid,
// paid for and checked with canBuild. Every peer running the same script must
// see the same world fingerprint after every tick.

#include "zarvo/data/definitions.hpp"
#include "zarvo/game/base.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zarvo::tools {

// What a player does in one tick: id 2 activates at (x, y); 1000 + i builds
// action-bar entry i with its centre near (x, y).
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

class ScriptedMatch {
  public:
    explicit ScriptedMatch(const std::string& definitionsPath = "data/definitions.sdl");
    ScriptedMatch(const data::Definitions& definitions, std::vector<ScriptedAction> script);

    // Applies this tick's actions in player order, then runs one world tick.
    void step();
    int ticksDone() const { return ticksDone_; }
    std::uint64_t fingerprint() const;

    game::World& world() { return *world_; }
    const data::Definitions& definitions() const { return definitions_; }

  private:
    void setUp();
    void apply(const ScriptedAction& action);

    data::Definitions definitions_;
    std::vector<ScriptedAction> script_;
    std::unique_ptr<game::World> world_;
    int ticksDone_ = 0;
};

// The building position an action-bar build at (x, y) snaps to: buildings
// spanning an even number of 16-unit cells are centred on a grid corner, odd
// ones on a cell centre.
void snapBuildPosition(int size, int x, int y, int& xpos, int& ypos);

// Fingerprints after each of `ticks` ticks of the standard script.
std::vector<std::uint64_t>
runStandardMatch(int ticks, const std::string& definitionsPath = "data/definitions.sdl");

} // namespace zarvo::tools
