/*
 * Computes per-player flow fields toward sources over a shared cost field. The grids and the cost
 * field are sized and reset, sources and obstacles are written in by world coordinate or
 * rectangle, and then calculateFlow runs a Dijkstra search from every cell that has a distance.
 * Each popped cell is finalised, and its neighbours are relaxed through maybeUpdate. The queue's
 * node array moves into a thread-local buffer after each search and back in at the next, so
 * searches on one thread reuse its storage.
 */
#include "zarvo/flowfield.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iostream>
#include <numbers>

namespace zarvo {

thread_local FlowQueue::NodeArray lastNodeBuffer;

namespace {

// Raw forms of Flow's initial distance -1, which marks a cell as unreached, and of the reset cost
// 1, which is what isFree tests for.
constexpr int64_t unreachedRaw = -1024;
constexpr int64_t groundCostRaw = 1024;

// Fields are stored as columns, so the outer length is the width and column 0's length is the
// height; an empty field has 0 rows.
template <typename Field> int columns(const Field& f) {
    return static_cast<int>(f.size());
}
template <typename Field> int rows(const Field& f) {
    return f.empty() ? 0 : static_cast<int>(f[0].size());
}

// The cell holding a world coordinate: int(v / 16), both steps truncating
// toward zero, so (-16, 16) maps to 0.
int cellOf(Num v) {
    return static_cast<int>(v / cellSize);
}

// Every indexed write is guarded by this check, so points and rectangle parts off the map are
// dropped silently.
template <typename Field> bool inside(const Field& f, int cx, int cy) {
    return cx >= 0 && cy >= 0 && cx < columns(f) && cy < rows(f);
}

// Calls write(cx, cy) for every in-field cell touched by rect.
template <typename Field, typename Write> void forCellsOf(Field& f, SDL_Rect rect, Write write) {
    // Division truncates, so x = 20 with a right edge of 40 spans columns 1 to 2.
    const int firstX = rect.x / cellSize;
    const int lastX = pelmsdl::right(rect) / cellSize;
    const int firstY = rect.y / cellSize;
    const int lastY = pelmsdl::bottom(rect) / cellSize;
    for (int cx = firstX; cx <= lastX; ++cx) {
        for (int cy = firstY; cy <= lastY; ++cy) {
            if (inside(f, cx, cy)) {
                write(cx, cy);
            }
        }
    }
}

} // namespace

int width(const FlowGrid& grid) {
    return columns(grid);
}
int height(const FlowGrid& grid) {
    return rows(grid);
}
int width(const CostField& field) {
    return columns(field);
}
int height(const CostField& field) {
    return rows(field);
}

// When the size matches, the grid is reset in place and its allocations are kept; otherwise assign
// fills it with default Flow cells, which already are the reset state.
void initFlowfield(FlowGrid& grid, int w, int h) {
    if (width(grid) == w && height(grid) == h) {
        resetFlowfield(grid);
    } else {
        grid.assign(w, std::vector<Flow>(h));
    }
}

void resetFlowfield(FlowGrid& grid) {
    for (auto& column : grid) {
        std::fill(column.begin(), column.end(), Flow{});
    }
}

// assign builds cells from Num's default, so the reset that follows is what sets every cost to 1,
// on both paths.
void initCostfield(CostField& field, int w, int h) {
    if (width(field) != w || height(field) != h) {
        field.assign(w, std::vector<Num>(h));
    }
    resetCostfield(field);
}

void resetCostfield(CostField& field) {
    for (auto& column : field) {
        std::fill(column.begin(), column.end(), Num(1));
    }
}

void putSource(FlowGrid& grid, Num x, Num y) {
    const int cx = cellOf(x);
    const int cy = cellOf(y);
    if (inside(grid, cx, cy)) {
        grid[cx][cy].distance = Num(0);
    }
}

void putSource(FlowGrid& grid, SDL_Rect rect) {
    forCellsOf(grid, rect, [&](int cx, int cy) { grid[cx][cy].distance = Num(0); });
}

void putObstacle(CostField& field, Num x, Num y, Num v) {
    const int cx = cellOf(x);
    const int cy = cellOf(y);
    if (inside(field, cx, cy)) {
        field[cx][cy] = v;
    }
}

void putObstacle(CostField& field, SDL_Rect rect, Num v) {
    forCellsOf(field, rect, [&](int cx, int cy) { field[cx][cy] = v; });
}

// The comparison is on exact raw data, so any cost other than 1, lower or higher, makes the block
// not free. At an edge the block is clipped: (0, 0) checks only a 2 x 2 block.
bool isFree(const CostField& field, int cx, int cy) {
    const int lastX = std::min(cx + 1, width(field) - 1);
    const int lastY = std::min(cy + 1, height(field) - 1);
    for (int x = std::max(cx - 1, 0); x <= lastX; ++x) {
        for (int y = std::max(cy - 1, 0); y <= lastY; ++y) {
            if (field[x][y].data != groundCostRaw) {
                return false;
            }
        }
    }
    return true;
}

Flow flowAt(const FlowGrid& grid, Num x, Num y) {
    const int cx = cellOf(x);
    const int cy = cellOf(y);
    if (!inside(grid, cx, cy)) {
        return Flow{};
    }
    return grid[cx][cy];
}

bool maybeUpdate(FlowGrid& grid, int fx, int fy, int dx, int dy, Num dist, const CostField& field) {
    const int ox = fx + dx;
    const int oy = fy + dy;
    if (fx < 0 || ox < 0 || fy < 0 || oy < 0 || fx >= width(grid) || ox >= width(grid) ||
        fy >= height(grid) || oy >= height(grid)) {
        return false;
    }
    const Flow& center = grid[fx][fy];
    Flow& other = grid[ox][oy];

    // The step cost is scaled by 1000000, so the +1 for a neighbour that is not free is small
    // beside any step.
    Num newDistance = center.distance + dist * 1000000;
    if (!isFree(field, ox, oy)) {
        newDistance += 1;
    }
    newDistance = max(center.distance, newDistance);

    // An unreached -1 would otherwise compare below every real distance and never be replaced.
    if (newDistance < other.distance || other.distance.data == unreachedRaw) {
        if (other.finalised) {
            // The values are printed before the assert, so they still show when the assert is
            // compiled out.
            std::cout << "Other " << other.distance.toString() << " newDistance "
                      << newDistance.toString() << " (" << ox << ", " << oy << ")" << std::endl;
        }
        assert(!other.finalised && "flow search: a finalised cell was improved");
        other.distance = newDistance;
        // Vectors accumulate back toward the source. From a source cell with (0, 0), the step dx =
        // 1 gives (-1, 0), and a further dx = 1 gives (-2, 0). Next to obstacles the vector
        // restarts as a single step back.
        if (isFree(field, fx, fy)) {
            other.vx = center.vx - dx;
            other.vy = center.vy - dy;
        } else {
            other.vx = -dx;
            other.vy = -dy;
        }
        return true;
    }
    return false;
}

void calculateFlow(FlowGrid& grid, const CostField& field) {
    FlowQueue queue;
    queue.installNodes(std::move(lastNodeBuffer));

    const int w = width(grid);
    const int h = height(grid);
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            const Num distance = grid[x][y].distance;
            if (distance.data != unreachedRaw) {
                // Every cell already given a distance, normally 0 from putSource, seeds the queue.
                queue.insert(-distance, {x, y});
            }
        }
    }

    auto checkPoint = [&](int x, int y, int dx, int dy, Num dist) {
        if (maybeUpdate(grid, x, y, dx, dy, dist, field)) {
            queue.insert(-grid[x + dx][y + dy].distance, {x + dx, y + dy});
        }
    };

    // The diagonal factor 1.414 as Num: raw 1447.
    const Num diagonal = Num(1414) / 1000;
    while (!queue.empty()) {
        const auto [x, y] = queue.fetch();
        Flow& cell = grid[x][y];
        // A cell is queued once per improvement, so the later, stale entries are skipped by this
        // flag.
        if (cell.finalised) {
            continue;
        }
        cell.finalised = true;
        // The cost of the cell being left is the step cost toward each of its neighbours.
        const Num cost = field[x][y];

        checkPoint(x, y, 0, 1, cost);
        checkPoint(x, y, 0, -1, cost);
        checkPoint(x, y, 1, 0, cost);
        checkPoint(x, y, -1, 0, cost);

        // Diagonal steps are taken only from cells whose whole 3 x 3 block has cost 1, so paths do
        // not cut obstacle corners.
        if (isFree(field, x, y)) {
            const Num step = diagonal * cost;
            checkPoint(x, y, 1, 1, step);
            checkPoint(x, y, 1, -1, step);
            checkPoint(x, y, -1, 1, step);
            checkPoint(x, y, -1, -1, step);
        }
    }

    // Hands the node array back for the next search on this thread.
    lastNodeBuffer = queue.takeNodes();
}

// ---- debug views --------------------------------------------------------------

bool findLowestDistance(const FlowGrid& grid, int& fx, int& fy) {
    fx = 0;
    fy = 0;
    bool found = false;
    Num lowest;
    const int w = width(grid);
    const int h = height(grid);
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            const Flow& cell = grid[x][y];
            // A negative distance means the cell is unreached (-1), so it is skipped.
            if (cell.finalised || cell.distance < 0) {
                continue;
            }
            if (!found || cell.distance < lowest) {
                found = true;
                lowest = cell.distance;
                fx = x;
                fy = y;
            }
        }
    }
    return found;
}

void drawFlow(SDL_Renderer* renderer, const FlowGrid& grid) {
    const int w = width(grid);
    const int h = height(grid);
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            const Flow& cell = grid[x][y];
            if (cell.distance >= 0) {
                pelmsdl::setColor(renderer, colorOfFlow(cell));
                pelmsdl::fillRect(renderer,
                                  SDL_Rect{cellSize * x, cellSize * y, cellSize, cellSize});
            }
        }
    }
}

pelmsdl::Color3 colorOfFlow(const Flow& flow) {
    // atan2(vx, vy) + pi maps the direction into 0..2 pi. For example, vx = 0, vy = -1 gives pi +
    // pi = 2 pi.
    if (flow.distance <= 0 || (flow.vx == 0 && flow.vy == 0)) {
        return {128, 128, 128};
    }
    const auto rgb = rgbFromHSL(
        std::atan2(static_cast<double>(flow.vx), static_cast<double>(flow.vy)) + std::numbers::pi,
        0.6, 0.4);
    return {static_cast<std::uint8_t>(rgb[0] * 255), static_cast<std::uint8_t>(rgb[1] * 255),
            static_cast<std::uint8_t>(rgb[2] * 255)};
}

std::array<double, 3> rgbFromHSL(double hue, double s, double l) {
    // With s = 0.6 and l = 0.4, c = 0.8 * 0.6 = 0.48 and m = 0.4 - 0.24 = 0.16. h splits the hue
    // into six sextants, each choosing which channel gets c and which gets x.
    const double c = (1 - std::abs(2 * l - 1)) * s;
    const double h = hue / (std::numbers::pi / 3);
    const double x = c * (1 - std::abs(std::fmod(h, 2.0) - 1));
    const double m = l - c / 2;
    std::array<double, 3> rgb;
    if (h < 1) {
        rgb = {c, x, 0};
    } else if (h < 2) {
        rgb = {x, c, 0};
    } else if (h < 3) {
        rgb = {0, c, x};
    } else if (h < 4) {
        rgb = {0, x, c};
    } else if (h < 5) {
        rgb = {x, 0, c};
    } else {
        rgb = {c, 0, x};
    }
    return {rgb[0] + m, rgb[1] + m, rgb[2] + m};
}

} // namespace zarvo
