/*
 * Runs a building's tick, damage, activation, drawing and state hashing, and decides whether a
 * build spot is allowed. update pays income, advances development and regeneration, and then
 * carries out an activation that activate only marked, so the cost is charged one update after the
 * money check. A type change copies a new BuildingType record into the building, and life is reset
 * to that type's maximum. canBuild walks every building once: any one that is too close rejects
 * the spot, and an own building within reach is needed to accept it.
 */
#include "zarvo/game/building.hpp"

#include "pelmsdl/video.hpp"
#include "zarvo/game/unit.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <iostream>

namespace zarvo::game {

static_assert(sizeof(Building) <= ObjectAllocator::blockSize,
              "a building must fit into one object block");

namespace {

// 16 * i at 32-bit width (wrapping, like the int product it stands for).
int cellToWorld(int i) {
    // Multiplying as unsigned makes the wrap well defined, and converting back keeps the bits: 3
    // gives 48, and -1 gives -16.
    return static_cast<int>(static_cast<std::uint32_t>(i) * 16u);
}

} // namespace

Building::Building(const data::BuildingType& type, int x, int y, Player* owner)
    : Building(type, Num(cellToWorld(x)), Num(cellToWorld(y)), owner) {}

Building::Building(const data::BuildingType& type, Num x, Num y, Player* owner)
    : GameObject(x, y, owner), live(type.maxLive), type(type) {}

void Building::update(World& world) {
    // Income arrives on the ticks whose counter (already incremented) is a
    // multiple of 10.
    if (stunned <= 0 && owner != nullptr && world.iteration % 10 == 0) {
        owner->addMoney(type.income);
    }
    // While stunned, development advances only on ticks divisible by 4 and life does not
    // regenerate; a 15-tick stun allows about four steps.
    if (stunned > 0) {
        --stunned;
        if (world.iteration % 4 == 0) {
            develop(world);
        }
    } else {
        develop(world);
        if (live < type.maxLive) {
            // Clamped to the maximum: life 95, regen 10, maxLive 100 gives 100.
            live = std::min(live + type.regen, type.maxLive);
        }
    }
    if (owner != nullptr && activated) {
        // The money was checked when the activation was marked; it is paid now
        // even if it has fallen below the cost since (several activations
        // marked in one tick), down to the bottom of the int range at most.
        owner->addMoney(-std::int64_t{type.activationCost});
        if (type.spawnType != nullptr) {
            spawnUnits(world, *type.spawnType, owner, boundingBox(), type.spawnCount, Num(0),
                       Num(0));
        }
        if (type.developTo != nullptr) {
            // Units are spawned from the old type's spawnType before the record is replaced.
            type = *type.developTo;
            live = type.maxLive;
        }
        activated = false;
    }
}

void Building::develop(World& world) {
    // A power wave marks the step that brings development to six below the
    // maximum.
    const bool wasAtWaveLevel = type.maxDevelopment - 6 <= development;
    development = std::min(development + 1, type.maxDevelopment);
    if (owner != nullptr && type.maxDevelopment - 6 <= development && !wasAtWaveLevel) {
        createPowerWave(world);
    }
}

void Building::createPowerWave(World& world) {
    PowerWave wave;
    wave.color = GameObject::getColor(); // not greyed by a stun
    wave.centerX = static_cast<int>(x);
    wave.centerY = static_cast<int>(y);
    wave.speed = 0.04f;
    wave.ticksStart = static_cast<std::int64_t>(SDL_GetTicks());
    wave.minSize = size() / 2;
    world.powerWaves.push_back(wave);
}

void Building::damage(int amount, Player* cause) {
    // Armour only reduces damage and never heals: amount 3 against armor 5 subtracts 0. The stun
    // is raised to 15, not added to.
    live -= std::max(0, amount - type.armor);
    stunned = std::max(stunned, 15);
    // Without a destroyTo type, life stays at or below 0 and toRemove reports the building for
    // removal.
    if (type.destroyTo != nullptr && live <= 0) {
        if (type.overtakable) {
            owner = cause;
        }
        type = *type.destroyTo;
        live = type.maxLive;
        development = 0;
    }
}

bool Building::isActivatable(const World&) const {
    // A negative maxDevelopment makes the type never activatable.
    return type.maxDevelopment >= 0 && development >= type.maxDevelopment;
}

void Building::activate(World& world) {
    std::cout << "Activated" << std::endl;
    // Resetting development makes isActivatable false, so a second activate in the same tick
    // cannot mark the building again.
    if (isActivatable(world) && owner != nullptr && owner->money >= type.activationCost) {
        activated = true;
        development = 0;
    }
}

void Building::influenceFlowfields(World& world, std::vector<FlowGrid>& flowfields,
                                   CostField& costfield) {
    assert(flowfields.size() == world.players.size());
    const SDL_Rect box = boundingBox();
    for (std::size_t i = 0; i < world.players.size(); ++i) {
        // Hostile players' grids get the box as a source, so their flow leads toward the building.
        if (hostile(world.players[i], owner)) {
            putSource(flowfields[i], box);
        }
    }
    putObstacle(costfield, box, Num(2));
}

void Building::draw(SDL_Renderer* display, World& world, Camera cam) {
    if (type.graphicName.empty()) {
        GameObject::draw(display, world, cam);
        return;
    }
    SDL_Texture* texture = getTextureOnce(display, type.graphicName);
    const Color color = getColor();
    SDL_SetTextureColorMod(texture, color.r, color.g, color.b);
    const SDL_Rect bounds = boundingBoxByCamera(cam);
    int w = pelmsdl::width(texture);
    int h = pelmsdl::height(texture);
    // A 640x480 picture with a nonzero graphicType is drawn as 64x48 before camera scaling.
    if (type.graphicType != 0) {
        // Pictures drawn at a tenth of their pixel size.
        w /= 10;
        h /= 10;
    }
    w = cam.transformSize(w);
    h = cam.transformSize(h);
    const int s = cam.transformSize(size());
    // Centres the picture on the box: with s 32 and w 64, left is bounds.x - 16.
    const int left = bounds.x + s / 2 - w / 2;
    const int top = bounds.y + s / 2 - h / 2;
    pelmsdl::renderCopy(display, texture, SDL_Rect{left, top, w, h});
}

Color Building::getColor() const {
    const Color color = GameObject::getColor();
    if (stunned > 0) {
        return degradeColor(color, 1, 3);
    }
    return color;
}

// Presence flags keep an absent reference distinct from an empty one. Referenced types are hashed
// one level deep, so reference cycles end.
void hashType(Hasher& h, const data::BuildingType& t, bool followReferences) {
    h.addText(t.graphicName);
    h.addInt(t.graphicType);
    h.addText(t.buttonName);
    h.addInt(t.cost);
    h.addInt(t.income);
    h.addInt(t.size);
    h.addInt(t.maxLive);
    h.addInt(t.armor);
    h.addInt(t.regen);
    h.addInt(t.startStun);
    h.addInt(t.spawnCount);
    h.addInt(t.showSpawn);
    h.addInt(t.maxDevelopment);
    h.addInt(t.activationCost);
    h.addBool(t.overtakable);
    h.addBool(t.spawnType != nullptr);
    h.addBool(t.destroyTo != nullptr);
    h.addBool(t.developTo != nullptr);
    if (followReferences) {
        if (t.spawnType != nullptr) {
            hashType(h, *t.spawnType, false);
        }
        if (t.destroyTo != nullptr) {
            hashType(h, *t.destroyTo, false);
        }
        if (t.developTo != nullptr) {
            hashType(h, *t.developTo, false);
        }
    }
}

void Building::hashState(Hasher& h) const {
    h.addText("Building");
    h.addInt(live);
    hashType(h, type);
    h.addBool(activated);
    h.addInt(development);
    h.addInt(stunned);
}

std::vector<const Building*> buildingsOf(const World& world) {
    std::vector<const Building*> buildings;
    for (const GameObject* object : world.objects) {
        // Subclasses of Building match too, and the result keeps world list order.
        if (const auto* b = dynamic_cast<const Building*>(object)) {
            buildings.push_back(b);
        }
    }
    return buildings;
}

bool canBuild(const World& world, Num x, Num y, int size, const Player* owner, bool allowStunned) {
    return canBuild(world, buildingsOf(world), x, y, size, owner, allowStunned);
}

bool canBuild(const World& world, std::span<const Building* const> buildings, Num x, Num y,
              int size, const Player* owner, bool allowStunned) {
    const int h = size / 2;
    // Keep 16 units from every map edge (inclusive bounds).
    if (x - h < 16 || y - h < 16 || x + h > World::mapWidth - 16 || y + h > World::mapHeight - 16) {
        return false;
    }
    // Keep 16 pixels from every obstacle.
    const SDL_Rect candidate{static_cast<int>(x - h), static_cast<int>(y - h), size, size};
    for (const SDL_Rect& o : world.obstacles) {
        // Each obstacle is grown by 16 on every side, so touching the grown rectangle means being
        // closer than 16.
        const SDL_Rect grown{o.x - 16, o.y - 16, o.w + 32, o.h + 32};
        if (pelmsdl::collide(candidate, grown)) {
            return false;
        }
    }
    // Keep 16 units from every building, and be within 48 units of an own one.
    bool supported = false;
    for (const Building* b : buildings) {
        // Chebyshev distance of the centres. With two size-32 buildings, reach is 32, d 47 is
        // rejected, and an own building supports the spot for d 48 through 80.
        const Num d = max(abs(b->x - x), abs(b->y - y));
        const int reach = b->size() / 2 + h;
        if (d < reach + 16) {
            // Any owner's building that is too close rejects the spot, even after support was
            // found.
            return false;
        }
        if (b->owner == owner && (b->stunned <= 0 || allowStunned) && d <= reach + 48) {
            supported = true;
        }
    }
    // With no buildings at all, nothing supports the spot and the answer is false.
    return supported;
}

} // namespace zarvo::game
