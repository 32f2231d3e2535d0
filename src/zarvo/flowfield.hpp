#pragma once
// Flow fields: per-player grids of distances and steering vectors toward the
// player's targets, computed by a Dijkstra search over a shared cost field.
//
// The map is cut into square cells of cellSize world units. Grids and cost
// fields are arrays of columns indexed [x][y] from the map's top-left corner.
// Everything is integer and Num arithmetic so that every peer computes the same
// grids bit for bit.
//
// Usage per computation: reset every grid and the cost field, write obstacles
// and costs into the cost field and sources into the grids, run calculateFlow
// once per grid, then only read the grids (flowAt) until the next reset.

#include <SDL.h>

#include <array>
#include <utility>
#include <vector>

#include "pelmsdl/video.hpp"
#include "zarvo/num.hpp"
#include "zarvo/queue.hpp"

namespace zarvo {

constexpr int cellSize = 16;

// One cell of a flow grid. A distance of -1 (raw -1024) means unreached.
struct Flow {
    Num distance = Num::fromRawData(-1024);
    int vx = 0;
    int vy = 0;
    bool finalised = false;

    friend bool operator==(const Flow&, const Flow&) = default;
};

using FlowGrid = std::vector<std::vector<Flow>>;
using CostField = std::vector<std::vector<Num>>;

// The queue of the flow search: priority -distance, payload the cell (x, y).
using FlowQueue = HeapQueue<Num, std::pair<int, int>>;

// The node array of the queue of the last calculateFlow on this thread, kept so
// that later searches on the same thread reuse it instead of allocating.
extern thread_local FlowQueue::NodeArray lastNodeBuffer;

// Number of columns; height is the length of column 0, or 0 without columns.
int width(const FlowGrid& grid);
int height(const FlowGrid& grid);
int width(const CostField& field);
int height(const CostField& field);

// Makes grid a w x h grid of initial cells, reusing it when the size matches.
void initFlowfield(FlowGrid& grid, int w, int h);
// Every cell back to the initial Flow.
void resetFlowfield(FlowGrid& grid);
// Makes field a w x h field of cost 1, reusing it when the size matches.
void initCostfield(CostField& field, int w, int h);
// Every cell back to cost 1.
void resetCostfield(CostField& field);

// Distance 0 in the cell holding the world point; vector and flag untouched.
// Points outside the grid are ignored.
void putSource(FlowGrid& grid, Num x, Num y);
// Distance 0 in every cell the rectangle touches (inside the grid).
void putSource(FlowGrid& grid, SDL_Rect rect);
// Cost v in the cell holding the world point (ignored outside the grid).
void putObstacle(CostField& field, Num x, Num y, Num v);
// Cost v in every cell the rectangle touches (inside the grid).
void putObstacle(CostField& field, SDL_Rect rect, Num v);

// True when every cell of the 3 x 3 block around (cx, cy), clipped to the
// field, has cost exactly 1.
bool isFree(const CostField& field, int cx, int cy);

// A copy of the cell holding the world point, or the initial Flow outside.
Flow flowAt(const FlowGrid& grid, Num x, Num y);

// Fills distances, vectors and flags of one grid from its sources (cells of
// distance other than -1). The grid must have been reset and given its
// sources; the cost field is only read. Safe to run concurrently for different
// grids over the same cost field.
void calculateFlow(FlowGrid& grid, const CostField& field);

// One relaxation from cell (fx, fy) toward (fx + dx, fy + dy) with step cost
// dist; true when the neighbour's distance was lowered (or first set).
bool maybeUpdate(FlowGrid& grid, int fx, int fy, int dx, int dy, Num dist, const CostField& field);

// ---- debug views --------------------------------------------------------------

// The non-finalised cell of lowest distance >= 0 (first found on ties, x outer,
// y inner). Returns whether there was one; fx and fy are 0 when not.
bool findLowestDistance(const FlowGrid& grid, int& fx, int& fy);
// Fills a 16 x 16 map-coordinate square per reached cell in colorOfFlow.
void drawFlow(SDL_Renderer* renderer, const FlowGrid& grid);
// Grey for sources, unreached cells and zero vectors; otherwise a hue from the
// vector's direction.
pelmsdl::Color3 colorOfFlow(const Flow& flow);
// HSL to RGB, hue in radians, channels in 0..1.
std::array<double, 3> rgbFromHSL(double hue, double s, double l);

// The worker's data: every player's grid and the shared cost field.
struct FlowData {
    std::vector<FlowGrid> grids;
    CostField costfield;
};

} // namespace zarvo
