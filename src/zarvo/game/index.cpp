#include "zarvo/game/index.hpp"

#include "zarvo/game/unit.hpp"

#include <algorithm>
#include <cassert>
#include <typeinfo>

namespace zarvo::game {

namespace {

// distanceBetween truncates its squares and its root: the computed distance
// is at most 33 raw below the Chebyshev distance of the centres (within the
// exact range). A whole unit of slack keeps every bound safe.
constexpr std::int64_t slackRaw = 1024;

std::int64_t absRaw(std::int64_t v) {
    return v < 0 ? -v : v;
}

bool inExactRange(const GameObject& o, int size) {
    return absRaw(o.x.data) <= ObjectIndex::exactLimitRaw &&
           absRaw(o.y.data) <= ObjectIndex::exactLimitRaw && size >= -ObjectIndex::sizeLimit &&
           size <= ObjectIndex::sizeLimit;
}

// The target distance of the unit rules: to the edge of the object's box,
// never below 0.
Num targetDistance(Num fromX, Num fromY, Num x, Num y, int size) {
    return max(Num(0), distanceBetween(fromX, fromY, x, y) - size / 2);
}

} // namespace

bool ObjectIndex::inGrid(std::int64_t x, std::int64_t y) {
    constexpr std::int64_t left = std::int64_t{originX} * 1024;
    constexpr std::int64_t top = std::int64_t{originY} * 1024;
    constexpr std::int64_t right = left + std::int64_t{columns} * cellSize * 1024;
    constexpr std::int64_t bottom = top + std::int64_t{rows} * cellSize * 1024;
    return x >= left && x < right && y >= top && y < bottom;
}

void ObjectIndex::rebuild(const std::list<GameObject*>& objects) {
    for (int used : usedCells_) {
        cells_[static_cast<std::size_t>(used)].clear();
    }
    usedCells_.clear();
    std::fill(blockCounts_.begin(), blockCounts_.end(), 0);
    layerOwners_.clear();
    layerCounts_.clear();
    others_.clear();
    maxSize_ = 0;
    nextSeq_ = 0;
    known_ = 0;
    list_ = &objects;
    for (GameObject* object : objects) {
        insert(object, nextSeq_++);
    }
    live_ = true;
}

void ObjectIndex::add(GameObject* object) {
    insert(object, nextSeq_++);
}

int ObjectIndex::layerOf(const Player* owner) {
    const auto found = std::find(layerOwners_.begin(), layerOwners_.end(), owner);
    if (found != layerOwners_.end()) {
        return static_cast<int>(found - layerOwners_.begin());
    }
    layerOwners_.push_back(owner);
    layerCounts_.push_back(0);
    const std::size_t layers = layerOwners_.size();
    // Storage of earlier ticks' layers is kept and reused.
    if (cells_.size() < layers * cellCount) {
        cells_.resize(layers * cellCount);
        blockCounts_.resize(layers * blockCount, 0);
    }
    return static_cast<int>(layers - 1);
}

void ObjectIndex::insert(GameObject* object, std::uint32_t seq) {
    ++known_;
    object->indexSeq_ = seq;
    object->indexCell_ = -1;
    // Only plain units go into the grid: their owner and size are fixed and
    // they move only in their own update.
    if (typeid(*object) == typeid(Unit)) {
        const int size = object->size();
        const std::int64_t x = object->x.data;
        const std::int64_t y = object->y.data;
        if (inGrid(x, y) && size >= -sizeLimit && size <= sizeLimit) {
            place(layerOf(object->owner), columnOf(x) * rows + rowOf(y),
                  Entry{x, y, object, size, seq});
            maxSize_ = std::max(maxSize_, size);
            return;
        }
    }
    others_.push_back(Other{object, seq});
}

void ObjectIndex::place(int layer, int cell, const Entry& entry) {
    const int at = layer * cellCount + cell;
    std::vector<Entry>& entries = cells_[static_cast<std::size_t>(at)];
    if (entries.empty()) {
        usedCells_.push_back(at);
    }
    entry.object->indexCell_ = at;
    entry.object->indexSlot_ = static_cast<int>(entries.size());
    entries.push_back(entry);
    ++blockCounts_[static_cast<std::size_t>(layer * blockCount + blockOf(cell))];
    ++layerCounts_[static_cast<std::size_t>(layer)];
}

void ObjectIndex::moved(GameObject* object) {
    const int at = object->indexCell_;
    if (!live_ || at < 0) {
        return; // kept in the list of others, read as it is
    }
    const int layer = at / cellCount;
    const int cell = at % cellCount;
    std::vector<Entry>& entries = cells_[static_cast<std::size_t>(at)];
    const auto slot = static_cast<std::size_t>(object->indexSlot_);
    assert(slot < entries.size() && entries[slot].object == object);
    const std::int64_t x = object->x.data;
    const std::int64_t y = object->y.data;
    const bool inside = inGrid(x, y);
    if (inside && columnOf(x) * rows + rowOf(y) == cell) {
        entries[slot].x = x;
        entries[slot].y = y;
        return;
    }
    Entry entry = entries[slot];
    entry.x = x;
    entry.y = y;
    if (slot + 1 != entries.size()) {
        entries[slot] = entries.back();
        entries[slot].object->indexSlot_ = static_cast<int>(slot);
    }
    entries.pop_back();
    --blockCounts_[static_cast<std::size_t>(layer * blockCount + blockOf(cell))];
    --layerCounts_[static_cast<std::size_t>(layer)];
    if (inside) {
        place(layer, columnOf(x) * rows + rowOf(y), entry);
    } else {
        object->indexCell_ = -1;
        others_.push_back(Other{object, entry.seq});
    }
}

bool ObjectIndex::nearestHostile(const GameObject& from, Nearest& result) const {
    const std::int64_t ux = from.x.data;
    const std::int64_t uy = from.y.data;
    if (!inGrid(ux, uy)) {
        return false;
    }
    const Player* owner = from.owner;
    GameObject* best = nullptr;
    Num bestDistance;
    std::uint32_t bestSeq = 0;
    auto consider = [&](GameObject* o, Num d, std::uint32_t seq) {
        if (best == nullptr || d < bestDistance || (d == bestDistance && seq < bestSeq)) {
            best = o;
            bestDistance = d;
            bestSeq = seq;
        }
    };
    // A lower bound of the target distance of an object of size `size` whose
    // centre lies at Chebyshev distance `cheb` (raw); nothing with a bound
    // above the best distance can equal or beat it.
    auto cannotReach = [&](std::int64_t cheb, int size) {
        return best != nullptr &&
               cheb - slackRaw - std::int64_t{size / 2} * 1024 > bestDistance.data;
    };

    for (const Other& other : others_) {
        GameObject* o = other.object;
        if (!hostile(owner, o->owner)) {
            continue;
        }
        const int size = o->size();
        if (inExactRange(*o, size) &&
            cannotReach(std::max(absRaw(ux - o->x.data), absRaw(uy - o->y.data)), size)) {
            continue;
        }
        consider(o, targetDistance(from.x, from.y, o->x, o->y, size), other.seq);
    }

    // The grid, ring by ring of blocks around the searcher's block; within a
    // block that holds anything, cell by cell.
    const int maxHalf = maxSize_ / 2;
    constexpr std::int64_t cellRaw = std::int64_t{cellSize} * 1024;
    constexpr std::int64_t blockRaw = cellRaw * blockCells;
    constexpr std::int64_t left0 = std::int64_t{originX} * 1024;
    constexpr std::int64_t top0 = std::int64_t{originY} * 1024;
    // The Chebyshev distance from the searcher to a rectangle (raw).
    auto outside = [&](std::int64_t left, std::int64_t top, std::int64_t side) {
        const std::int64_t outX = std::max({std::int64_t{0}, left - ux, ux - (left + side)});
        const std::int64_t outY = std::max({std::int64_t{0}, top - uy, uy - (top + side)});
        return std::max(outX, outY);
    };
    // The layers of the owners hostile to the searcher. (A match has at most
    // four owners; a world of more than 16 is scanned through the list.)
    constexpr int layerLimit = 16;
    int layers[layerLimit];
    int hostileCount = 0;
    // Hostile entries in blocks not yet visited or ruled out; the search ends
    // when none are left.
    int remaining = 0;
    for (int layer = 0; layer < static_cast<int>(layerOwners_.size()); ++layer) {
        if (hostile(owner, layerOwners_[static_cast<std::size_t>(layer)])) {
            if (hostileCount == layerLimit) {
                return false;
            }
            layers[hostileCount++] = layer;
            remaining += layerCounts_[static_cast<std::size_t>(layer)];
        }
    }
    auto visitCell = [&](int c, int r) {
        const int cell = c * rows + r;
        bool checked = false;
        for (int i = 0; i < hostileCount; ++i) {
            const std::vector<Entry>& entries = bucket(layers[i], cell);
            if (entries.empty()) {
                continue;
            }
            if (!checked) {
                if (cannotReach(outside(left0 + c * cellRaw, top0 + r * cellRaw, cellRaw),
                                maxHalf * 2 + 1)) {
                    return;
                }
                checked = true;
            }
            for (const Entry& e : entries) {
                if (cannotReach(std::max(absRaw(ux - e.x), absRaw(uy - e.y)), e.size)) {
                    continue;
                }
                consider(e.object,
                         targetDistance(from.x, from.y, Num::fromRawData(e.x),
                                        Num::fromRawData(e.y), e.size),
                         e.seq);
            }
        }
    };
    auto visitBlock = [&](int bc, int br) {
        const int block = bc * blockRows + br;
        int count = 0;
        for (int i = 0; i < hostileCount; ++i) {
            count += blockCountOf(layers[i], block);
        }
        remaining -= count;
        if (count == 0 ||
            cannotReach(outside(left0 + bc * blockRaw, top0 + br * blockRaw, blockRaw),
                        maxHalf * 2 + 1)) {
            return;
        }
        const int c1 = std::min(columns, (bc + 1) * blockCells);
        const int r1 = std::min(rows, (br + 1) * blockCells);
        for (int c = bc * blockCells; c < c1; ++c) {
            for (int r = br * blockCells; r < r1; ++r) {
                visitCell(c, r);
            }
        }
    };
    // The cells around the searcher first: a best distance found early lets
    // most of the rest be skipped. (Cells visited twice change nothing.)
    const int cx = columnOf(ux);
    const int cy = rowOf(uy);
    if (remaining > 0) {
        for (int c = std::max(0, cx - 1); c <= std::min(columns - 1, cx + 1); ++c) {
            for (int r = std::max(0, cy - 1); r <= std::min(rows - 1, cy + 1); ++r) {
                visitCell(c, r);
            }
        }
    }

    const int bx = cx / blockCells;
    const int by = cy / blockCells;
    for (int k = 0; remaining > 0; ++k) {
        if (k == 0) {
            visitBlock(bx, by);
            continue;
        }
        // Everything unvisited lies outside the square of block rings 0 ..
        // k-1; bound its Chebyshev distance by the sides that still have
        // blocks beyond them.
        const std::int64_t none = INT64_MAX;
        std::int64_t bound = none;
        if (bx - k >= 0) {
            bound = std::min(bound, ux - (left0 + (bx - k + 1) * blockRaw));
        }
        if (bx + k < blockColumns) {
            bound = std::min(bound, left0 + (bx + k) * blockRaw - ux);
        }
        if (by - k >= 0) {
            bound = std::min(bound, uy - (top0 + (by - k + 1) * blockRaw));
        }
        if (by + k < blockRows) {
            bound = std::min(bound, top0 + (by + k) * blockRaw - uy);
        }
        if (bound == none || cannotReach(bound, maxHalf * 2 + 1)) {
            break;
        }
        const int b0 = std::max(0, bx - k);
        const int b1 = std::min(blockColumns - 1, bx + k);
        if (by - k >= 0) {
            for (int b = b0; b <= b1; ++b) {
                visitBlock(b, by - k);
            }
        }
        if (by + k < blockRows) {
            for (int b = b0; b <= b1; ++b) {
                visitBlock(b, by + k);
            }
        }
        const int inner0 = std::max(0, by - k + 1);
        const int inner1 = std::min(blockRows - 1, by + k - 1);
        if (bx - k >= 0) {
            for (int r = inner0; r <= inner1; ++r) {
                visitBlock(bx - k, r);
            }
        }
        if (bx + k < blockColumns) {
            for (int r = inner0; r <= inner1; ++r) {
                visitBlock(bx + k, r);
            }
        }
    }
    result.target = best;
    result.distance = bestDistance;
    return true;
}

bool ObjectIndex::areaCandidates(Num x, Num y, Num radius, const Player* cause,
                                 const GameObject* excluded,
                                 std::vector<std::pair<std::uint32_t, GameObject*>>& out) const {
    const std::int64_t cx = x.data;
    const std::int64_t cy = y.data;
    if (absRaw(cx) > exactLimitRaw || absRaw(cy) > exactLimitRaw || radius.data > exactLimitRaw) {
        return false;
    }
    std::vector<std::pair<std::uint32_t, GameObject*>>& found = out;
    for (const Other& other : others_) {
        if (other.object != excluded && hostile(cause, other.object->owner)) {
            found.emplace_back(other.seq, other.object);
        }
    }
    // A computed distance of at most radius means a Chebyshev distance of at
    // most radius plus the slack.
    if (radius.data >= -slackRaw) {
        const std::int64_t reach = std::max<std::int64_t>(0, radius.data + slackRaw);
        constexpr std::int64_t left0 = std::int64_t{originX} * 1024;
        constexpr std::int64_t top0 = std::int64_t{originY} * 1024;
        const int c0 = std::max(0, columnOf(std::max(cx - reach, left0)));
        const int c1 = std::min(columns - 1, columnOf(std::max(cx + reach, left0)));
        const int r0 = std::max(0, rowOf(std::max(cy - reach, top0)));
        const int r1 = std::min(rows - 1, rowOf(std::max(cy + reach, top0)));
        for (int layer = 0; layer < static_cast<int>(layerOwners_.size()); ++layer) {
            if (!hostile(cause, layerOwners_[static_cast<std::size_t>(layer)])) {
                continue;
            }
            for (int c = c0; c <= c1; ++c) {
                for (int r = r0; r <= r1; ++r) {
                    for (const Entry& e : bucket(layer, c * rows + r)) {
                        if (e.object == excluded ||
                            std::max(absRaw(cx - e.x), absRaw(cy - e.y)) > reach) {
                            continue;
                        }
                        found.emplace_back(e.seq, e.object);
                    }
                }
            }
        }
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return true;
}

} // namespace zarvo::game
