/*
 * Simulates and draws units, spreads new waves of them, and feeds a unit's state into a
 * fingerprint. In each tick, preUpdate records the position and adds repulsion to the speed.
 * update then spawns, ages, chooses a target, steers, moves and attacks, using the distance
 * measured before the move. Both phases use the world's active index when it answers and scan
 * world.objects otherwise. Drawing extrapolates from lastX/lastY, and spawnUnits draws its angles
 * from world.random, while shot points come from visualUniformInt.
 */
#include "zarvo/game/unit.hpp"

#include "pelmsdl/video.hpp"
#include "zarvo/game/index.hpp"
#include "zarvo/particle.hpp"
#include "zarvo/trig.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iostream>

namespace zarvo::game {

// Growing Unit past the allocator's block size stops the build here instead of failing at run
// time.
static_assert(sizeof(Unit) <= ObjectAllocator::blockSize, "a unit must fit into one object block");

namespace {

// Spark colour for waves spawned without an owner.
constexpr Color white{255, 255, 255};

// std::clamp without its lo <= hi precondition (a degenerate box may invert
// the bounds); the same result where the precondition holds.
double clampTo(double v, double lo, double hi) {
    // With inverted bounds the upper one wins: clampTo(5, 3, -3) gives -3, because 5 < 3 fails and
    // -3 < 5 holds.
    return v < lo ? lo : (hi < v ? hi : v);
}

} // namespace

// The spawn counter starts at a full period, so a self-spawning unit first spawns after
// spawnIterations updates, not on its first.
Unit::Unit(const data::UnitType& type, Num x, Num y, Player* owner)
    : GameObject(x, y, owner), type(type), live(type.maxLive),
      spawnIterationCounter(type.spawnIterations), lastX(x), lastY(y) {}

void Unit::preUpdate(World& world) {
    // Taken before update moves the unit, so x - lastX is exactly the last tick's motion used by
    // boundingBoxByCamera.
    lastX = x;
    lastY = y;
    // Repulsion: every overlapping object (dead ones still listed too) pushes
    // this unit away along the line between the centres. The pushes add up in
    // wrapping arithmetic, so the order of the visits does not matter.
    if (const ObjectIndex* index = world.activeIndex()) {
        const int ownSize = size();
        // The whole list is scanned when no index is active or when forEachNear returns false.
        if (index->forEachNear(*this, ownSize, [&](const GameObject*, Num ox, Num oy, int oSize) {
                pushAwayFrom(ownSize, ox, oy, oSize);
            })) {
            return;
        }
    }
    repelWholeList(world);
}

void Unit::repelWholeList(World& world) {
    const int ownSize = size();
    // Only the unit itself is skipped by pointer; every other object, of any owner, pushes.
    for (const GameObject* o : world.objects) {
        if (o != this) {
            pushAwayFrom(ownSize, o->x, o->y, o->size());
        }
    }
}

void Unit::pushAwayFrom(int ownSize, Num ox, Num oy, int oSize) {
    // A Chebyshev threshold: sizes 10 and 6 give 8 + 2 = 10, so centres less than 10 apart on both
    // axes push.
    const Num minDistance = Num(ownSize + oSize) / 2 + 2;
    const Num rectangleDistance = max(abs(x - ox), abs(y - oy));
    if (rectangleDistance < minDistance) {
        // The push grows linearly with how far the rectangle distance falls short of minDistance.
        const Num repulsionSpeed = (minDistance - rectangleDistance) * Num::fromRawData(921);
        // The raw 1 keeps the divisor above zero for coinciding centres.
        const Num euclidDistance = distanceBetween(x, y, ox, oy) + Num::fromRawData(1);
        // Dividing by the Euclidean distance turns the offset into a unit direction; coinciding
        // centres give a zero offset and so no push.
        xSpeed += ((x - ox) / euclidDistance) * repulsionSpeed;
        ySpeed += ((y - oy) / euclidDistance) * repulsionSpeed;
    }
}

GameObject* Unit::nearestHostileWholeList(World& world, Num& distance) const {
    GameObject* target = nullptr;
    for (GameObject* o : world.objects) {
        if (!hostile(owner, o->owner)) {
            continue;
        }
        // Distance to the target's edge, floored at 0: centres 20 apart with a target of size 10
        // give 15.
        const Num d = max(Num(0), distanceBetween(*this, *o) - o->size() / 2);
        // The strict < keeps the earlier object on a tie; the null check means the incoming
        // distance value is never read.
        if (target == nullptr || d < distance) {
            target = o;
            distance = d;
        }
    }
    return target;
}

void Unit::update(World& world) {
    // Set on the first update whose world.iteration is non-zero; while it stays 0 it keeps being
    // overwritten.
    if (iterationOfCreation == 0) {
        iterationOfCreation = world.iteration;
    }

    if (type.spawnType != nullptr && type.spawnIterations != 0 && type.spawnCount != 0) {
        --spawnIterationCounter;
        if (spawnIterationCounter <= 0) {
            spawnIterationCounter = type.spawnIterations;
            const SDL_Rect own = boundingBox();
            // The box is widened by 3 on every side, so children start outside their parent's own
            // box.
            const SDL_Rect box{own.x - 3, own.y - 3, own.w + 6, own.h + 6};
            spawnUnits(world, *type.spawnType, owner, box, type.spawnCount, xSpeed, ySpeed);
        }
    }

    // Ageing, through damage so that armour applies. Content with an iteration
    // count of 0 would divide by zero; such a unit does not age.
    const int iterations = inBattle ? type.fightIterations : type.movementIterations;
    if (iterations != 0) {
        // Integer damage per tick, then reduced by armour: maxLive 1000 over 250 iterations gives
        // 4, which armour 4 cancels entirely.
        damage(type.maxLive / iterations, nullptr);
    }

    // The nearest hostile object, measured to the edge of its box; the earlier
    // one in the list wins a tie.
    GameObject* target = nullptr;
    Num targetDistance;
    ObjectIndex::Nearest nearest;
    const ObjectIndex* index = world.activeIndex();
    // targetDistance is read only when a target was found, so it may stay unset otherwise.
    if (index != nullptr && index->nearestHostile(*this, nearest)) {
        target = nearest.target;
        targetDistance = nearest.distance;
    } else {
        target = nearestHostileWholeList(world, targetDistance);
    }

    // With no hostile at all the unit also counts as in battle and brakes. At exactly
    // fightingDistance it keeps following the flow field yet still attacks below.
    if (target == nullptr || targetDistance < type.fightingDistance) {
        inBattle = true;
        accelerateTowards(0, 0);
    } else {
        inBattle = false;
        // The owner's position in world.players selects its flow field. An owner missing from the
        // list gets no steering, and its speed is kept.
        const auto found = std::find(world.players.begin(), world.players.end(), owner);
        if (found != world.players.end()) {
            const auto index = static_cast<std::size_t>(found - world.players.begin());
            const Flow f = flowAt(world.flowfields()[index], x, y);
            accelerateTowards(static_cast<double>(f.vx), static_cast<double>(f.vy));
        }
    }

    x += xSpeed;
    y += ySpeed;

    // The distance measured before the move decides the attack.
    if (target != nullptr && targetDistance <= type.fightingDistance) {
        // The target takes the area share as well as the direct one, in addition to what
        // doAreaDamage does around it.
        target->damage(type.directDamage + type.areaDamage, owner);
        world.doAreaDamage(target->x, target->y, Num(type.areaDamageRadius), type.areaDamage, owner,
                           target);
        maybeAddProjectile(*target);
    }
}

void Unit::accelerateTowards(double xs, double ys) {
    double length = std::sqrt(xs * xs + ys * ys);
    // A zero direction makes the blend pure decay: a speed of 10 becomes 6, then 3.6.
    if (length == 0) {
        length = 1.0;
    }
    const Num dirX = Num::fromDouble(xs / length);
    const Num dirY = Num::fromDouble(ys / length);
    xSpeed = (3 * xSpeed + (2 * dirX) * type.maxSpeed) / 5;
    ySpeed = (3 * ySpeed + (2 * dirY) * type.maxSpeed) / 5;
}

void Unit::maybeAddProjectile(GameObject& target) {
    // The counter is reset only when the shot pool accepts the shot, so a full pool makes the next
    // attack try again.
    if (projectileIterationCounter > 0) {
        --projectileIterationCounter;
        return;
    }
    const SDL_Rect bb = target.boundingBox();
    Projectile p;
    p.startX = x;
    p.startY = y;
    // The point comes from visualUniformInt, not world.random, so shots leave the match's
    // generator untouched.
    const int u = visualUniformInt(0, bb.w);
    const int v = visualUniformInt(0, bb.h);
    p.endX = Num(bb.x + u);
    p.endY = Num(bb.y + v);
    // directDamage 45 gives size 3; anything from 75 upward gives 5, and below 30 gives 2.
    p.size = std::min(5, std::max(2, type.directDamage / 15));
    p.radius = std::max(1, type.areaDamageRadius);
    p.color = GameObject::getColor();
    if (globalProjectileArray.put(p)) {
        projectileIterationCounter = 4;
    }
}

void Unit::damage(int amount, Player*) {
    // Sparks appear only on the crossing from alive to dead, so hits on an already dead unit spawn
    // none.
    const bool wasAlive = live > 0;
    live -= std::max(0, amount - type.armor);
    if (wasAlive && live <= 0) {
        globalColorParticleArray.spawn(x, y, getColor(), 6);
    }
}

void Unit::influenceFlowfields(World& world, std::vector<FlowGrid>& flowfields, CostField&) {
    // Flow fields are parallel to world.players: grid i belongs to player i.
    assert(flowfields.size() == world.players.size());
    for (std::size_t i = 0; i < world.players.size(); ++i) {
        if (hostile(world.players[i], owner)) {
            putSource(flowfields[i], x, y);
        }
    }
}

bool Unit::toRemove() const {
    if (live <= 0) {
        const Color c = GameObject::getColor();
        std::cout << "Unit killed of [" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << "]"
                  << std::endl;
        return true;
    }
    return false;
}

Color Unit::getColor() const {
    // maxLive 100 gives half 50. Live 80 is capped at 50 (no greying), while live 25 passes 25 of
    // 50 to degradeColor.
    const int half = type.maxLive / 2;
    if (half == 0) {
        return GameObject::getColor(); // content with maxLive below 2: no greying
    }
    return degradeColor(GameObject::getColor(), std::min(half, live), half);
}

SDL_Rect Unit::boundingBoxByCamera(Camera cam) const {
    const int s = size();
    const int r = s / 2;
    // Prediction along the last tick's motion: ticksForward 0.5 draws the box half a tick's move
    // ahead.
    const int left = cam.transformX((x - r) + (x - lastX) * cam.ticksForward);
    const int top = cam.transformY((y - r) + (y - lastY) * cam.ticksForward);
    const int side = cam.transformSize(Num(s));
    return SDL_Rect{left, top, side, side};
}

void Unit::draw(SDL_Renderer* display, World& world, Camera cam) {
    if (type.graphicName.empty()) {
        GameObject::draw(display, world, cam);
        return;
    }
    drawUnit(display, type, boundingBoxByCamera(cam), getColor(), cam.zoom());
}

void hashType(Hasher& h, const data::UnitType& t, bool followReferences) {
    h.addText(t.graphicName);
    h.addInt(t.graphicType);
    h.addInt(t.size);
    h.addInt(t.maxLive);
    h.addInt(t.armor);
    h.addNum(t.maxSpeed);
    h.addNum(t.fightingDistance);
    h.addInt(t.directDamage);
    h.addInt(t.areaDamage);
    h.addInt(t.areaDamageRadius);
    h.addInt(t.movementIterations);
    h.addInt(t.fightIterations);
    // The presence flag keeps a type without a spawn type distinct even when followReferences is
    // off.
    h.addBool(t.spawnType != nullptr);
    h.addInt(t.spawnIterations);
    h.addInt(t.spawnCount);
    if (followReferences && t.spawnType != nullptr) {
        hashType(h, *t.spawnType, false);
    }
}

void Unit::hashState(Hasher& h) const {
    h.addText("Unit");
    hashType(h, type);
    h.addInt(live);
    h.addInt(iterationOfCreation);
    h.addBool(inBattle);
    h.addInt(spawnIterationCounter);
    // projectileIterationCounter is left out: it follows the visual shot pool.
    h.addNum(xSpeed);
    h.addNum(ySpeed);
    h.addNum(lastX);
    h.addNum(lastY);
}

double uniformDouble(std::mt19937& gen, double a, double b) {
    // std::mt19937 yields 32-bit values, so u lies in [0, 4294967295]. The maximum maps to below,
    // which is under b.
    const double u = static_cast<double>(gen());
    const double below = std::nextafter(b, -HUGE_VAL);
    return a + ((below - a) * u) / 4294967295.0;
}

void spawnUnits(World& world, const data::UnitType& type, Player* owner, SDL_Rect box, int count,
                Num addXSpeed, Num addYSpeed) {
    // A negative count can only come from content; it spawns nothing.
    if (count <= 0) {
        return;
    }
    constexpr double twoPi = 6.283185307179586476925286766559;
    const double angle = twoPi / count;
    // Each slot is angle wide: count 4 gives quarter turns, one shared random turn in [0, angle),
    // and then a jitter of up to half a slot per unit.
    const double offsetAngle = uniformDouble(world.random, 0.0, angle);
    const Color color = owner != nullptr ? owner->color : white;
    const int halfW = box.w / 2;
    const int halfH = box.h / 2;
    for (int i = 0; i < count; ++i) {
        double spawnAngle = i * angle + offsetAngle;
        spawnAngle = spawnAngle + uniformDouble(world.random, 0.0, angle / 2);
        const double angleX = detCos(spawnAngle);
        const double angleY = detSin(spawnAngle);
        // The product spans the whole width or height, so at least one axis is
        // clamped: the unit stands on the border of the box.
        const double xPos = (box.x + halfW) + clampTo(box.w * angleX, -halfW, halfW);
        const double yPos = (box.y + halfH) + clampTo(box.h * angleY, -halfH, halfH);
        const Num px = Num::fromDouble(xPos);
        const Num py = Num::fromDouble(yPos);

        // If addObject throws, this unit is disposed of and the exception passes on, while units
        // added in earlier rounds stay in the world.
        Unit* unit = world.make<Unit>(type, px, py, owner);
        // Twice the top speed outward, plus the inherited speed.
        unit->xSpeed = (Num::fromDouble(angleX) * type.maxSpeed) * 2 + addXSpeed;
        unit->ySpeed = (Num::fromDouble(angleY) * type.maxSpeed) * 2 + addYSpeed;
        // Drawn between ticks as already in motion.
        unit->lastX -= unit->xSpeed;
        unit->lastY -= unit->ySpeed;
        globalColorParticleArray.spawn(px, py, color, unit->xSpeed / 10, unit->ySpeed / 10, 10);
        try {
            world.addObject(unit);
        } catch (...) {
            world.dispose(unit);
            throw;
        }
    }
}

void drawUnit(SDL_Renderer* display, const data::UnitType& type, SDL_Rect bounds, Color color,
              Num zoom) {
    SDL_Texture* texture = getTextureOnce(display, type.graphicName);
    const int textureW = pelmsdl::width(texture);
    const int textureH = pelmsdl::height(texture);
    // A type-0 picture keeps the tint set on its texture after drawing.
    if (type.graphicType == 0) {
        SDL_SetTextureColorMod(texture, color.r, color.g, color.b);
        const int w = static_cast<int>(zoom * textureW);
        const int h = static_cast<int>(zoom * textureH);
        const SDL_Rect dst{bounds.x + bounds.w / 2 - w / 2, bounds.y + bounds.h / 2 - h / 2, w, h};
        pelmsdl::renderCopy(display, texture, dst);
        return;
    }
    // A sheet of 3 x 2 cells: the base (lower row) in the colour, the overlay
    // (upper row) in its own colours, both from the first column.
    const int iw = textureW / 3;
    const int ih = textureH / 2;
    const int w = static_cast<int>((zoom * iw) / 10);
    const int h = static_cast<int>((zoom * ih) / 10);
    const SDL_Rect dst{bounds.x + bounds.w / 2 - w / 2, bounds.y + bounds.h / 2 - h / 2, w, h};
    SDL_SetTextureColorMod(texture, color.r, color.g, color.b);
    pelmsdl::renderCopy(display, texture, SDL_Rect{0, ih, iw, ih}, dst);
    // Resetting the colour mod to white draws the overlay untinted and leaves the texture's mod
    // white afterwards.
    SDL_SetTextureColorMod(texture, 255, 255, 255);
    pelmsdl::renderCopy(display, texture, SDL_Rect{0, 0, iw, ih}, dst);
}

} // namespace zarvo::game
