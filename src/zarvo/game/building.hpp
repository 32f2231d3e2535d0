#pragma once
// Buildings: the stationary map objects. A building earns its owner money,
// develops toward its type's development target, regenerates, and, once its
// owner has activated it at full development, pays the activation cost,
// releases a wave of units and turns into its next type. Damage stuns it; at
// zero life it turns into its destroyed type (changing hands when the type is
// overtakable) or is removed by the world.
//
// Also the placement rule, canBuild, shared by the lockstep control (the
// authoritative test of a build action) and the game screen (the preview).

#include "zarvo/data/definitions.hpp"
#include "zarvo/game/base.hpp"
#include "zarvo/num.hpp"

#include <SDL.h>

#include <span>
#include <vector>

namespace zarvo::game {

class Building : public GameObject {
  public:
    // Centre at (16 * x, 16 * y): a position given in 16-unit cells.
    Building(const data::BuildingType& type, int x, int y, Player* owner);
    // Centre at (x, y) in world units; full life, not stunned, not developed.
    Building(const data::BuildingType& type, Num x, Num y, Player* owner);

    // One tick: income, stun or development and regeneration, then a pending
    // activation.
    void update(World& world) override;
    // Armour, a stun of at least 15 ticks, and at zero life the destroyed type
    // (with the attacker as new owner when overtakable).
    void damage(int amount, Player* cause) override;
    void draw(SDL_Renderer* display, World& world, Camera cam) override;
    // Prints "Activated"; marks an activation for the next update when the
    // building is fully developed and its owner can pay.
    void activate(World& world) override;
    // A source over the box in every hostile player's grid; cost 2 under it.
    void influenceFlowfields(World& world, std::vector<FlowGrid>& flowfields,
                             CostField& costfield) override;
    // The owner's colour, greyed while stunned.
    Color getColor() const override;
    bool toRemove() const override { return live <= 0; }
    int size() const override { return type.size; }
    void hashState(Hasher& h) const override;

    // Appends a visual power wave around the building to world.powerWaves.
    virtual void createPowerWave(World& world);
    // type.maxDevelopment >= 0 and development has reached it.
    virtual bool isActivatable(const World& world) const;

    int live;
    data::BuildingType type; // own copy; replaced whole on a type change
    bool activated = false;  // carried out by the next update
    int development = 0;
    int stunned = 0; // ticks left; 0 or less: not stunned

  private:
    void develop(World& world);
};

// Feeds a building type record into a fingerprint, as hashType of unit.hpp.
void hashType(Hasher& h, const data::BuildingType& type, bool followReferences = true);

// Whether a building of side `size` may be placed with its centre at (x, y) for
// `owner`: it keeps 16 units from the map edges and from every obstacle, keeps
// 16 units (between boxes) from every building, and lies within 48 units of a
// building of the same owner that is not stunned (or stunned, when
// allowStunned).
bool canBuild(const World& world, Num x, Num y, int size, const Player* owner, bool allowStunned);

// The same rule over the world's buildings collected beforehand (in list
// order, by buildingsOf), for callers that test many places at once.
bool canBuild(const World& world, std::span<const Building* const> buildings, Num x, Num y,
              int size, const Player* owner, bool allowStunned);
std::vector<const Building*> buildingsOf(const World& world);

} // namespace zarvo::game
