#pragma once
// Units: the mobile map objects. A unit ages away over a fixed number of ticks,
// follows its owner's flow field toward hostile objects, is pushed away from
// everything it overlaps, and deals direct and area damage to the nearest
// hostile object within its fighting distance.
//
// Also spawnUnits, which makes a wave of units around a rectangle (the only
// user of the match's random generator), and drawUnit, which draws a unit
// type's picture into a screen rectangle (map units, the action bar's preview,
// the lobby's faction icons).

#include "zarvo/data/definitions.hpp"
#include "zarvo/game/base.hpp"
#include "zarvo/num.hpp"

#include <SDL.h>

#include <random>
#include <vector>

namespace zarvo::game {

class Unit : public GameObject {
  public:
    // Full life, at rest; lastX/lastY at the position.
    Unit(const data::UnitType& type, Num x, Num y, Player* owner);

    // Remembers the position for drawing, then is pushed away from every
    // object it overlaps.
    void preUpdate(World& world) override;
    // One tick: self-spawn, ageing, target choice, steering, move, attack.
    void update(World& world) override;
    // Armour; six sparks at the moment of death.
    void damage(int amount, Player* cause) override;
    void draw(SDL_Renderer* display, World& world, Camera cam) override;
    // The screen box moved ahead by cam.ticksForward times the last tick's
    // motion.
    SDL_Rect boundingBoxByCamera(Camera cam) const override;
    // A point source at the unit in every hostile player's grid.
    void influenceFlowfields(World& world, std::vector<FlowGrid>& flowfields,
                             CostField& costfield) override;
    // The owner's colour, greyed as the unit loses its second half of life.
    Color getColor() const override;
    // live <= 0; a dead unit prints "Unit killed of [r, g, b]" on every call.
    bool toRemove() const override;
    int size() const override { return type.size; }
    void hashState(Hasher& h) const override;

    // Every fifth attacking update (the first on the second), a visual shot at
    // a random point of the target's box.
    virtual void maybeAddProjectile(GameObject& target);
    // Blends the speed toward maxSpeed along the direction (xs, ys):
    // speed = (3 * speed + 2 * dir * maxSpeed) / 5 per axis.
    virtual void accelerateTowards(double xs, double ys);

    // The repulsion of preUpdate over the whole object list (the reference
    // for the indexed scan).
    void repelWholeList(World& world);
    // The push of one object of size oSize centred at (ox, oy), if it overlaps
    // this unit (of size ownSize) closely enough.
    void pushAwayFrom(int ownSize, Num ox, Num oy, int oSize);
    // The target search of update over the whole object list (the reference
    // for the indexed search): the hostile object nearest to the edge of its
    // box, the earliest in the list among equals, and its distance; nullptr
    // (distance untouched) when no object is hostile.
    GameObject* nearestHostileWholeList(World& world, Num& distance) const;

    data::UnitType type; // own copy of the record
    int live;
    int iterationOfCreation = 0; // world tick of the first update
    bool inBattle = false;       // chooses the ageing rate of the next update
    int spawnIterationCounter;
    // Attacking updates until the next shot. It depends on the shot pool's
    // room, which is visual and may differ between peers; it decides nothing
    // but when a shot is shown.
    int projectileIterationCounter = 1;
    Num xSpeed;
    Num ySpeed;
    Num lastX; // position at the start of the current tick
    Num lastY;
};

// Feeds a unit type record into a fingerprint: its own fields, and for its
// reference the referenced record's own fields (one level, since references may
// form cycles).
void hashType(Hasher& h, const data::UnitType& type, bool followReferences = true);

// A uniform double in [a, b) from gen: the generator's next 32-bit output u
// mapped as a + ((b' - a) * u) / 4294967295, b' the largest double below b.
double uniformDouble(std::mt19937& gen, double a, double b);

// Makes `count` units of `type` for `owner`, spread evenly (with a random turn
// and a random jitter each) around the border of `box` (world units), moving
// outward at twice their top speed plus (addXSpeed, addYSpeed), and appends
// them to the world. Draws exactly count + 1 values from world.random when
// count > 0 and none otherwise; a count of 0 or less makes nothing.
void spawnUnits(World& world, const data::UnitType& type, Player* owner, SDL_Rect box, int count,
                Num addXSpeed = Num(0), Num addYSpeed = Num(0));

// Draws the picture of `type`, tinted in `color`, centred on `bounds` (screen
// pixels) and scaled by `zoom`. graphicType 0 is a single picture at its pixel
// size; any other is a 3 x 2 sheet of which the first column is drawn at a
// tenth of the cell size: the lower cell tinted, the upper cell over it as is.
void drawUnit(SDL_Renderer* display, const data::UnitType& type, SDL_Rect bounds, Color color,
              Num zoom);

} // namespace zarvo::game
