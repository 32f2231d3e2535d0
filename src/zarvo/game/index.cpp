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
    for (int cell : usedCells_) {
        cells_[static_cast<std::size_t>(cell)].clear();
    }
    usedCells_.clear();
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

void ObjectIndex::insert(GameObject* object, std::uint32_t seq) {
    ++known_;
    object->indexSeq_ = seq;
    object->indexCell_ = -1;
    // Only plain units go into the grid: their owner and size are fixed and
    // they move only in their own update.
    if (typeid(*object) == typeid(Unit)) {
        const int size = object->size();
        if (inGrid(object->x.data, object->y.data) && size >= -sizeLimit && size <= sizeLimit) {
            place(Entry{object->x.data, object->y.data, object, object->owner, size, seq});
            maxSize_ = std::max(maxSize_, size);
            return;
        }
    }
    others_.push_back(Other{object, seq});
}

void ObjectIndex::place(const Entry& entry) {
    const int cell = columnOf(entry.x) * rows + rowOf(entry.y);
    std::vector<Entry>& bucket = cells_[static_cast<std::size_t>(cell)];
    if (bucket.empty()) {
        usedCells_.push_back(cell);
    }
    entry.object->indexCell_ = cell;
    entry.object->indexSlot_ = static_cast<int>(bucket.size());
    bucket.push_back(entry);
}

void ObjectIndex::moved(GameObject* object) {
    const int cell = object->indexCell_;
    if (!live_ || cell < 0) {
        return; // kept in the list of others, read as it is
    }
    std::vector<Entry>& bucket = cells_[static_cast<std::size_t>(cell)];
    const auto slot = static_cast<std::size_t>(object->indexSlot_);
    assert(slot < bucket.size() && bucket[slot].object == object);
    const std::int64_t x = object->x.data;
    const std::int64_t y = object->y.data;
    if (inGrid(x, y) && columnOf(x) * rows + rowOf(y) == cell) {
        bucket[slot].x = x;
        bucket[slot].y = y;
        return;
    }
    Entry entry = bucket[slot];
    entry.x = x;
    entry.y = y;
    if (slot + 1 != bucket.size()) {
        bucket[slot] = bucket.back();
        bucket[slot].object->indexSlot_ = static_cast<int>(slot);
    }
    bucket.pop_back();
    if (inGrid(x, y)) {
        place(entry);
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
        return best != nullptr && cheb - slackRaw - std::int64_t{size / 2} * 1024 > bestDistance.data;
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

    // The grid, ring by ring of cells around the searcher's cell.
    const int cx = columnOf(ux);
    const int cy = rowOf(uy);
    const int maxHalf = maxSize_ / 2;
    constexpr std::int64_t cellRaw = std::int64_t{cellSize} * 1024;
    constexpr std::int64_t left0 = std::int64_t{originX} * 1024;
    constexpr std::int64_t top0 = std::int64_t{originY} * 1024;
    auto visitCell = [&](int c, int r) {
        const std::vector<Entry>& bucket = cells_[static_cast<std::size_t>(c * rows + r)];
        if (bucket.empty()) {
            return;
        }
        if (best != nullptr) {
            const std::int64_t cl = left0 + c * cellRaw;
            const std::int64_t ct = top0 + r * cellRaw;
            const std::int64_t outX = std::max({std::int64_t{0}, cl - ux, ux - (cl + cellRaw)});
            const std::int64_t outY = std::max({std::int64_t{0}, ct - uy, uy - (ct + cellRaw)});
            if (cannotReach(std::max(outX, outY), maxHalf * 2 + 1)) {
                return;
            }
        }
        for (const Entry& e : bucket) {
            if (!hostile(owner, e.owner)) {
                continue;
            }
            if (cannotReach(std::max(absRaw(ux - e.x), absRaw(uy - e.y)), e.size)) {
                continue;
            }
            consider(e.object,
                     targetDistance(from.x, from.y, Num::fromRawData(e.x), Num::fromRawData(e.y),
                                    e.size),
                     e.seq);
        }
    };
    for (int k = 0;; ++k) {
        if (k > 0) {
            // Everything unvisited lies outside the square of rings 0 .. k-1;
            // bound its Chebyshev distance by the sides that still have cells
            // beyond them.
            const std::int64_t none = INT64_MAX;
            std::int64_t bound = none;
            if (cx - k >= 0) {
                bound = std::min(bound, ux - (left0 + (cx - k + 1) * cellRaw));
            }
            if (cx + k < columns) {
                bound = std::min(bound, left0 + (cx + k) * cellRaw - ux);
            }
            if (cy - k >= 0) {
                bound = std::min(bound, uy - (top0 + (cy - k + 1) * cellRaw));
            }
            if (cy + k < rows) {
                bound = std::min(bound, top0 + (cy + k) * cellRaw - uy);
            }
            if (bound == none || cannotReach(bound, maxHalf * 2 + 1)) {
                break;
            }
        }
        const int c0 = std::max(0, cx - k);
        const int c1 = std::min(columns - 1, cx + k);
        if (k == 0) {
            visitCell(cx, cy);
            continue;
        }
        if (cy - k >= 0) {
            for (int c = c0; c <= c1; ++c) {
                visitCell(c, cy - k);
            }
        }
        if (cy + k < rows) {
            for (int c = c0; c <= c1; ++c) {
                visitCell(c, cy + k);
            }
        }
        const int inner0 = std::max(0, cy - k + 1);
        const int inner1 = std::min(rows - 1, cy + k - 1);
        if (cx - k >= 0) {
            for (int r = inner0; r <= inner1; ++r) {
                visitCell(cx - k, r);
            }
        }
        if (cx + k < columns) {
            for (int r = inner0; r <= inner1; ++r) {
                visitCell(cx + k, r);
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
    if (absRaw(cx) > exactLimitRaw || absRaw(cy) > exactLimitRaw ||
        radius.data > exactLimitRaw) {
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
        for (int c = c0; c <= c1; ++c) {
            for (int r = r0; r <= r1; ++r) {
                for (const Entry& e : cells_[static_cast<std::size_t>(c * rows + r)]) {
                    if (e.object == excluded || !hostile(cause, e.owner)) {
                        continue;
                    }
                    if (std::max(absRaw(cx - e.x), absRaw(cy - e.y)) > reach) {
                        continue;
                    }
                    found.emplace_back(e.seq, e.object);
                }
            }
        }
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return true;
}

} // namespace zarvo::game
