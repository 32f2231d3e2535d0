// Cost of one flow-field computation at the game's grid size: a 50 x 37 grid
// with a few sources over a cost field holding the world's obstacle.

#include <benchmark/benchmark.h>

#include "zarvo/flowfield.hpp"

namespace {

void BM_CalculateFlow(benchmark::State& state) {
    using namespace zarvo;
    CostField field;
    initCostfield(field, 50, 37);
    // The world's obstacle, written point by point as the world does.
    const SDL_Rect obstacle{160, 272, 416, 32};
    for (int x = obstacle.x; x < obstacle.x + obstacle.w; ++x) {
        for (int y = obstacle.y; y < obstacle.y + obstacle.h; ++y) {
            putObstacle(field, Num(x), Num(y), Num(100));
        }
    }
    FlowGrid prepared;
    initFlowfield(prepared, 50, 37);
    putSource(prepared, SDL_Rect{96, 96, 32, 32});
    putSource(prepared, SDL_Rect{640, 448, 32, 32});
    putSource(prepared, Num(400), Num(150));
    putSource(prepared, Num(120), Num(500));

    FlowGrid grid = prepared;
    calculateFlow(grid, field); // grows this thread's node buffer once
    for (auto _ : state) {
        grid = prepared;
        calculateFlow(grid, field);
        benchmark::DoNotOptimize(grid.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CalculateFlow);

} // namespace
