#pragma once
// Content records: the kinds of unit, the kinds of building and the settings
// every player shares, as read from the content file (see loader.hpp).
//
// Every UnitType and BuildingType lives once per name on the heap, owned by the
// maps of a Definitions value; the reference fields (spawnType, destroyTo,
// developTo) are non-owning pointers to those same records. A Definitions value
// is copied by value; copies share the records (the maps hold shared pointers),
// so a record stays alive as long as any copy of the Definitions that holds it.
// Objects that copy a record by value still point at the shared records through
// the copy's reference fields.
//
// The maps are ordered by name so that any walk over them is the same on every
// peer; lookups by name are what the game uses.

#include "zarvo/num.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zarvo::data {

struct UnitType {
    std::string graphicName;             // texture name; empty: drawn as a filled box
    int graphicType = 0;                 // 0: single picture, otherwise a 3 x 2 sheet
    int size = 6;                        // side of the square box, world units
    int maxLive = 10000;                 // full life
    int armor = 0;                       // taken off every hit
    Num maxSpeed = Num(4);               // top speed
    Num fightingDistance = Num(16);      // distance at which it fights
    int directDamage = 0;                // damage to its target
    int areaDamage = 0;                  // damage around its target
    int areaDamageRadius = 0;            // radius of the area damage
    int movementIterations = 20;         // ageing divisor while moving
    int fightIterations = 200;           // ageing divisor while fighting
    const UnitType* spawnType = nullptr; // unit kind it spawns itself, or none
    int spawnIterations = 1;             // ticks between its own spawns
    int spawnCount = 0;                  // units per own spawn
};

struct BuildingType {
    std::string graphicName;                   // texture name; empty: drawn as a filled box
    int graphicType = 0;                       // drawing scale selector
    std::string buttonName = "button_factory"; // texture of its action-bar button
    int cost = 0;                              // price of building it
    int income = 0;                            // money its owner earns every tenth tick
    int size = 32;                             // side of the square box, world units
    int maxLive = 100000;                      // full life
    int armor = 0;                             // taken off every hit
    int regen = 20;                            // life regained per tick while not stunned
    int startStun = 40;                        // stun ticks of a freshly built building
    int spawnCount = 3;                        // units released on activation
    const UnitType* spawnType = nullptr;       // kind of the released units, or none
    int showSpawn = 1;                       // non-zero: the action-bar button shows spawnType too
    int maxDevelopment = -1;                 // development needed for activation; negative: never
    int activationCost = 0;                  // money paid on activation
    bool overtakable = false;                // on destruction the attacker becomes the owner
    const BuildingType* destroyTo = nullptr; // kind it turns into when destroyed, or none
    const BuildingType* developTo = nullptr; // kind it turns into after activation, or none
};

struct PlayerInfo {
    std::vector<std::string> actionBar; // building kinds offered; entry i is action 1000 + i
    int baseIncome = 0;                 // money every player receives periodically
    int startResources = 0;             // every player's money at the start of a match
};

using UnitMap = std::map<std::string, std::shared_ptr<UnitType>>;
using BuildingMap = std::map<std::string, std::shared_ptr<BuildingType>>;

struct Definitions {
    BuildingMap buildings;
    UnitMap units;
    PlayerInfo playerInfo;
};

} // namespace zarvo::data
