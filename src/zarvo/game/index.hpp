#pragma once
// A spatial index over the world's objects for the three per-object scans of a
// tick: the repulsion of units, the search for a unit's target and area
// damage. Each answer is exactly the one the scan over the whole object list
// gives; the index only decides which objects need looking at.
//
// Layout
// ------
// * Units (objects whose dynamic type is exactly Unit) sit in a uniform grid of
//   square cells over the map and a margin around it, one layer of the grid
//   per owner, so that searches for hostile objects never look at friendly
//   units. A grid entry keeps a copy of the unit's position and size: a unit's
//   owner and size never change, and its position changes only in its own
//   update, after which the world calls moved().
// * Every other object (buildings, whose owner and size change when they are
//   captured or turn into another type, and any other kind), and units outside
//   the grid, are kept in a short list that every query walks, reading their
//   current position, size and owner.
// * Every object carries its list position (`seq`), counted in list order when
//   the index is rebuilt at the start of a tick; objects appended during the
//   tick get the next numbers, so `seq` order is list order. Ties are broken by
//   it, never by the order in which the grid is visited.
//
// The index is live from rebuild() to stop() inside one tick. Outside that, or
// when the object list changed behind its back, active() is false and callers
// scan the whole list. A query whose centre lies far outside the map, where
// the wrapping Num arithmetic no longer measures real distances, answers
// "not handled" and its caller scans the whole list too.

#include "zarvo/game/base.hpp"
#include "zarvo/num.hpp"

#include <algorithm>
#include <cstdint>
#include <list>
#include <utility>
#include <vector>

namespace zarvo::game {

class ObjectIndex {
  public:
    static constexpr int cellShift = 5; // cells of 32 world units
    static constexpr int cellSize = 1 << cellShift;
    static constexpr int margin = 256; // grid reaches this far beyond the map
    static constexpr int originX = -margin;
    static constexpr int originY = -margin;
    static constexpr int columns = (World::mapWidth + 2 * margin) / cellSize;
    static constexpr int rows = (World::mapHeight + 2 * margin) / cellSize;
    // The target search skips empty areas a block of blockCells x blockCells
    // cells at a time.
    static constexpr int blockCells = 4;
    static constexpr int blockColumns = (columns + blockCells - 1) / blockCells;
    static constexpr int blockRows = (rows + blockCells - 1) / blockCells;
    // Coordinates and sizes within these bounds keep every product and sum of
    // distanceBetween far from the wrap, so real distances bound computed ones.
    static constexpr std::int64_t exactLimitRaw = std::int64_t{1} << 28; // 2^18 units
    static constexpr int sizeLimit = 1 << 16;

    // Indexes `objects` in list order and goes live.
    void rebuild(const std::list<GameObject*>& objects);
    // Goes dormant until the next rebuild.
    void stop() { live_ = false; }
    // Live and still covering every object of the list.
    bool active() const { return live_ && list_ != nullptr && list_->size() == known_; }

    // An object was appended to the list during the tick.
    void add(GameObject* object);
    // The object's update may have moved it.
    void moved(GameObject* object);

    // Calls visit(object, x, y, size) for every object other than `self`
    // whose centre can lie within Chebyshev distance (selfSize + size) / 2 + 2
    // of self's centre, each once, in no particular order. False (nothing
    // visited) when self is too far out or too big for the grid.
    template <class Visit>
    bool forEachNear(const GameObject& self, int selfSize, Visit&& visit) const;

    // The hostile object nearest to `from` by the target distance
    // max(0, distanceBetween(from, o) - o.size() / 2), the earliest in list
    // order among equals; target nullptr when there is no hostile object.
    // False when `from` is too far out for the grid, or the units belong to
    // more than 16 owners.
    struct Nearest {
        GameObject* target = nullptr;
        Num distance;
    };
    bool nearestHostile(const GameObject& from, Nearest& result) const;

    // Fills `out` with (list position, object) of every object that may be
    // hostile to `cause`, other than `excluded`, within `radius` of (x, y),
    // sorted in list order; the caller makes the exact tests. False when the
    // centre is too far out for the grid.
    bool areaCandidates(Num x, Num y, Num radius, const Player* cause, const GameObject* excluded,
                        std::vector<std::pair<std::uint32_t, GameObject*>>& out) const;

  private:
    struct Entry {
        std::int64_t x; // raw Num
        std::int64_t y;
        GameObject* object;
        int size;
        std::uint32_t seq;
    };
    static constexpr int cellCount = columns * rows;
    static constexpr int blockCount = blockColumns * blockRows;
    struct Other {
        GameObject* object;
        std::uint32_t seq;
    };

    static bool inGrid(std::int64_t x, std::int64_t y);
    static int columnOf(std::int64_t x) {
        return static_cast<int>((x - std::int64_t{originX} * 1024) >> (cellShift + 10));
    }
    static int rowOf(std::int64_t y) {
        return static_cast<int>((y - std::int64_t{originY} * 1024) >> (cellShift + 10));
    }
    void insert(GameObject* object, std::uint32_t seq);
    static int blockOf(int cell) {
        return (cell / rows) / blockCells * blockRows + (cell % rows) / blockCells;
    }
    // The layer of an owner, made on first use.
    int layerOf(const Player* owner);
    // Files the entry into cell `cell` (column * rows + row) of `layer`.
    void place(int layer, int cell, const Entry& entry);
    const std::vector<Entry>& bucket(int layer, int cell) const {
        return cells_[static_cast<std::size_t>(layer * cellCount + cell)];
    }
    int blockCountOf(int layer, int block) const {
        return blockCounts_[static_cast<std::size_t>(layer * blockCount + block)];
    }

    // Per layer: cellCount buckets, blockCount counts, and the owner.
    std::vector<std::vector<Entry>> cells_;
    std::vector<int> blockCounts_;
    std::vector<int> layerCounts_; // entries per layer
    std::vector<const Player*> layerOwners_;
    std::vector<int> usedCells_; // buckets that may hold entries, for a quick clear
    std::vector<Other> others_;
    int maxSize_ = 0; // largest size in the grid (at least 0)
    std::uint32_t nextSeq_ = 0;
    std::size_t known_ = 0;
    const std::list<GameObject*>* list_ = nullptr;
    bool live_ = false;
};

template <class Visit>
bool ObjectIndex::forEachNear(const GameObject& self, int selfSize, Visit&& visit) const {
    const std::int64_t ux = self.x.data;
    const std::int64_t uy = self.y.data;
    if (ux < -exactLimitRaw || ux > exactLimitRaw || uy < -exactLimitRaw || uy > exactLimitRaw ||
        selfSize < -sizeLimit || selfSize > sizeLimit) {
        return false;
    }
    for (const Other& o : others_) {
        if (o.object != &self) {
            visit(o.object, o.object->x, o.object->y, o.object->size());
        }
    }
    // Anything accepted lies closer than (selfSize + maxSize) / 2 + 2 on both
    // axes; one unit more keeps clear of the halving.
    const std::int64_t reach = (std::int64_t{selfSize} + maxSize_) / 2 * 1024 + 3 * 1024;
    if (reach <= 0) {
        return true;
    }
    const int c0 = std::max(0, columnOf(std::max(ux - reach, std::int64_t{originX} * 1024)));
    const int c1 =
        std::min(columns - 1, columnOf(std::max(ux + reach, std::int64_t{originX} * 1024)));
    const int r0 = std::max(0, rowOf(std::max(uy - reach, std::int64_t{originY} * 1024)));
    const int r1 = std::min(rows - 1, rowOf(std::max(uy + reach, std::int64_t{originY} * 1024)));
    const int layers = static_cast<int>(layerOwners_.size());
    for (int layer = 0; layer < layers; ++layer) {
        for (int c = c0; c <= c1; ++c) {
            for (int r = r0; r <= r1; ++r) {
                for (const Entry& e : bucket(layer, c * rows + r)) {
                    if (e.object != &self) {
                        visit(e.object, Num::fromRawData(e.x), Num::fromRawData(e.y), e.size);
                    }
                }
            }
        }
    }
    return true;
}

} // namespace zarvo::game
