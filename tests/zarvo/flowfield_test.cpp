/*
 * Tests a grid flow field: putSource marks goal cells at distance zero, putObstacle raises cell
 * costs in a CostField, and calculateFlow spreads distances and direction vectors outward from the
 * sources. Every case sizes its grids with initFlowfield or initCostfield before placing anything.
 * Placement maps world coordinates to cells by truncating division and clips to the grid. Expected
 * distances are raw fixed-point data in which a straight step over free ground adds 1024000000 and
 * a diagonal step adds 1447000000. Further cases cover flowAt, isFree, maybeUpdate, the per-thread
 * node buffer under concurrency, and the debug colouring and drawing.
 */
#include "zarvo/flowfield.hpp"

#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace zarvo;

namespace {

// Together with the 16-unit cells the placement cases imply, 50 by 37 cells span 800 by 592 world
// units, the bounds seededGrid and the point cases rely on.
constexpr int gridW = 50;
constexpr int gridH = 37;

// Builds a Num from its raw data; in these tests Num(1) has raw 1024, so raw(1023) is just under
// one.
Num raw(int64_t d) {
    return Num::fromRawData(d);
}

// A grid and cost field at the game's size, all ground, no sources.
struct FlowFixture : testing::Test {
    FlowGrid grid;
    CostField field;
    void SetUp() override {
        initFlowfield(grid, gridW, gridH);
        initCostfield(field, gridW, gridH);
    }
};

// One expected cell: its coordinates, the exact raw distance data, and the integer vector stored
// in the cell.
struct CellCase {
    int x, y;
    int64_t raw;
    int vx, vy;
};

// Compares raw data rather than Num values, so a one-unit difference in the last fixed-point digit
// still fails.
void expectCells(const FlowGrid& grid, const std::vector<CellCase>& cases) {
    for (const auto& c : cases) {
        const Flow& f = grid[c.x][c.y];
        EXPECT_EQ(f.distance.data, c.raw) << "cell (" << c.x << ", " << c.y << ")";
        EXPECT_EQ(f.vx, c.vx) << "cell (" << c.x << ", " << c.y << ")";
        EXPECT_EQ(f.vy, c.vy) << "cell (" << c.x << ", " << c.y << ")";
    }
}

// ASSERT inside a void helper returns only from the helper, so the first unfinalised or negative
// cell stops the scan but not the calling test.
void expectAllFinalised(const FlowGrid& grid) {
    for (int x = 0; x < width(grid); ++x) {
        for (int y = 0; y < height(grid); ++y) {
            ASSERT_TRUE(grid[x][y].finalised) << x << ", " << y;
            ASSERT_GE(grid[x][y].distance, 0) << x << ", " << y;
        }
    }
}

// Runs f on a fresh thread (fresh per-thread node buffer) and waits for it.
void onFreshThread(const std::function<void()>& f) {
    // Joining before returning keeps everything f captures by reference alive while the thread
    // runs.
    std::thread(f).join();
}

} // namespace

// From the source at (10, 10), two straight steps give 2 × 1024000000 at (12, 10), one diagonal
// gives 1447000000 at (11, 11), and (13, 11) is 2048000000 + 1447000000. In this open case each
// vector is the offset from the cell to the source.
TEST_F(FlowFixture, OpenGroundSingleSource) {
    putSource(grid, Num(10 * cellSize), Num(10 * cellSize));
    calculateFlow(grid, field);
    expectCells(grid, {
                          {10, 10, 0, 0, 0},
                          {12, 10, 2048000000, -2, 0},
                          {11, 11, 1447000000, -1, -1},
                          {13, 11, 3495000000, -3, -1},
                          {0, 0, 14470000000, 10, 10},
                          {10, 0, 10240000000, 0, 10},
                      });
    expectAllFinalised(grid);
}

// A 2 by 2 box of cost 2 is both obstacle and source, so all four of its cells start at zero. The
// first step out to (19, 10) costs two plain steps plus 1024. Each further cell to the left, (18,
// 10) and (17, 10), adds exactly one plain step of 1024000000.
TEST_F(FlowFixture, BuildingBoxIsCostlyAndSlowsNeighbours) {
    const SDL_Rect box{20 * cellSize, 10 * cellSize, 2 * cellSize, 2 * cellSize};
    putObstacle(field, box, Num(2));
    putSource(grid, box);
    calculateFlow(grid, field);
    expectCells(grid, {
                          {20, 10, 0, 0, 0},
                          {21, 11, 0, 0, 0},
                          {19, 10, 2048001024, 1, 0},
                          {18, 10, 3072001024, 1, 0},
                          {17, 10, 4096001024, 2, 0},
                          {19, 9, 3072002048, 1, 0},
                          {22, 12, 3072002048, 0, -1},
                      });
    expectAllFinalised(grid);
}

TEST_F(FlowFixture, ObstacleBlocksDiagonalsAndCostsMore) {
    // A wall of cost 100 between the source and the cell to its right.
    putObstacle(field, Num(11 * cellSize), Num(10 * cellSize), Num(100));
    putSource(grid, Num(10 * cellSize), Num(10 * cellSize));
    calculateFlow(grid, field);
    // The source cell is not free: only straight steps leave it, each to a
    // non-free neighbour (+1 raw 1024).
    expectCells(grid, {
                          {10, 11, 1024001024, 0, -1},
                          {11, 10, 1024001024, -1, 0},
                      });
    // Crossing the wall costs 100 steps; going round it is cheaper.
    EXPECT_LT(grid[12][10].distance, Num(100) * 1000000);
    expectAllFinalised(grid);
}

// Two sources above and below an obstacle: along the row between them many
// paths tie, and which relaxation reaches a cell first follows from the order
// of the straight and diagonal neighbours and the queue's tie rules. Any other
// neighbour order changes at least one vector of this row.
TEST(FlowOrder, TiesBetweenSourcesFollowTheNeighbourOrder) {
    // A 9 by 8 grid with the cost-100 cell at (7, 2) midway between sources at (7, 0) and (7, 4).
    // For example, (4, 2) is two diagonals and one straight step from either source (2 ×
    // 1447000000 + 1024000000 = 3918000000), so the vector chosen there shows which source the
    // order reached first.
    FlowGrid grid;
    CostField field;
    initFlowfield(grid, 9, 8);
    initCostfield(field, 9, 8);
    putObstacle(field, Num(7 * cellSize), Num(2 * cellSize), Num(100));
    putSource(grid, Num(7 * cellSize), Num(0));
    putSource(grid, Num(7 * cellSize), Num(4 * cellSize));
    calculateFlow(grid, field);
    // Cells 0 to 3 of the row point toward the lower source (vy 2), while 4 and 5 point toward the
    // upper one (vy -2). The distance rises by exactly one straight step per cell from x = 3
    // leftward.
    expectCells(grid, {
                          {0, 2, 8014000000, 7, 2},
                          {1, 2, 6990000000, 6, 2},
                          {2, 2, 5966000000, 5, 2},
                          {3, 2, 4942000000, 4, 2},
                          {4, 2, 3918000000, 3, -2},
                          {5, 2, 3495000000, 2, -2},
                          {6, 2, 2471002048, 0, -1},
                          {7, 2, 2048002048, 0, -1},
                          {8, 2, 2471002048, 0, -1},
                      });
    expectAllFinalised(grid);
}

// With no source, nothing is relaxed: every cell keeps the value Flow{} gives it, unreached and
// unfinalised.
TEST_F(FlowFixture, GridWithoutSourcesStaysUnreached) {
    calculateFlow(grid, field);
    for (int x = 0; x < gridW; ++x) {
        for (int y = 0; y < gridH; ++y) {
            ASSERT_EQ(grid[x][y], Flow{}) << x << ", " << y;
        }
    }
}

// Sources in opposite corners: cells near each corner are two straight steps from their own
// source, with vectors pointing back to it.
TEST_F(FlowFixture, SeveralSourcesTakeNearest) {
    putSource(grid, Num(0), Num(0));
    putSource(grid, Num(49 * cellSize), Num(36 * cellSize));
    calculateFlow(grid, field);
    expectCells(grid, {
                          {2, 0, 2048000000, -2, 0},
                          {47, 36, 2048000000, 2, 0},
                      });
    expectAllFinalised(grid);
}

// The cases assume 16-unit cells, and the right and bottom edges are exclusive. For example, {16,
// 16, 17, 16} covers x 16..32 and so reaches cell 2, while {16, 16, 16, 16} stays in cell 1.
TEST(FlowCells, PutSourceRectangleTouchesCells) {
    struct Case {
        SDL_Rect rect;
        std::vector<std::pair<int, int>> cells;
    } cases[] = {
        {{16, 16, 16, 16}, {{1, 1}}},
        {{16, 16, 17, 16}, {{1, 1}, {2, 1}}},
        {{20, 20, 16, 16}, {{1, 1}, {1, 2}, {2, 1}, {2, 2}}},
        // partly outside: only the in-grid cells
        {{-32, -32, 48, 48}, {{0, 0}}},
        // Left of and above the map: the divisions truncate toward zero, so a
        // rectangle lying wholly within (-16, 0) still writes cell 0.
        {{-15, -15, 5, 5}, {{0, 0}}},
        {{-17, 0, 2, 16}, {}},
        {{48, 32, 64, 16}, {{3, 2}, {4, 2}}},
        {{1000, 0, 16, 16}, {}},
    };
    // Scanning x outer and y inner fixes the order of written, which must match the order listed
    // in each case.
    for (const auto& c : cases) {
        FlowGrid grid;
        initFlowfield(grid, 5, 4);
        putSource(grid, c.rect);
        std::vector<std::pair<int, int>> written;
        for (int x = 0; x < 5; ++x) {
            for (int y = 0; y < 4; ++y) {
                if (grid[x][y].distance == 0) {
                    written.emplace_back(x, y);
                }
            }
        }
        EXPECT_EQ(written, c.cells)
            << c.rect.x << "," << c.rect.y << "," << c.rect.w << "," << c.rect.h;
    }
}

// Each point is used both as a source and as a cost-100 obstacle, so both point forms are checked
// to map to the same cell or to none.
TEST(FlowCells, PointFormsTruncateTowardZero) {
    struct Case {
        Num x, y;
        int cx, cy; // -1: outside
    } cases[] = {
        {Num(-5), Num(3), 0, 0},      {raw(-16383), Num(15), 0, 0}, // just above -16
        {Num(-16), Num(3), -1, -1},   {Num(100), Num(595), -1, -1}, // below the grid's last row
        {Num(799), Num(591), 49, 36}, {Num(800), Num(0), -1, -1},   {Num(33), Num(47), 2, 2},
    };
    for (const auto& c : cases) {
        FlowGrid grid;
        initFlowfield(grid, gridW, gridH);
        CostField field;
        initCostfield(field, gridW, gridH);
        putSource(grid, c.x, c.y);
        putObstacle(field, c.x, c.y, Num(100));
        int sources = 0, costly = 0;
        for (int x = 0; x < gridW; ++x) {
            for (int y = 0; y < gridH; ++y) {
                if (grid[x][y].distance == 0) {
                    ++sources;
                    EXPECT_EQ(x, c.cx);
                    EXPECT_EQ(y, c.cy);
                }
                if (field[x][y] == 100) {
                    ++costly;
                    EXPECT_EQ(x, c.cx);
                    EXPECT_EQ(y, c.cy);
                }
            }
        }
        // Exactly one written cell for an in-grid point, and none for an outside point.
        EXPECT_EQ(sources, c.cx < 0 ? 0 : 1) << c.x << " " << c.y;
        EXPECT_EQ(costly, c.cx < 0 ? 0 : 1) << c.x << " " << c.y;
    }
}

// Inside the grid flowAt returns the cell by the same truncation, so (-5, 3) reads the corner cell
// and (170, 165) reads (10, 10). Any point outside returns Flow{}, whose distance is raw -1024,
// that is Num(-1).
TEST_F(FlowFixture, FlowAtReadsTheCellOrTheInitialFlow) {
    putSource(grid, Num(10 * cellSize), Num(10 * cellSize));
    calculateFlow(grid, field);
    const Flow corner = grid[0][0];
    ASSERT_NE(corner, Flow{});
    EXPECT_EQ(flowAt(grid, Num(-5), Num(3)), corner);
    EXPECT_EQ(flowAt(grid, Num(170), Num(165)), grid[10][10]);
    for (auto [x, y] : {std::pair{-16, 3}, {100, 595}, {800, 10}, {10, -20}}) {
        const Flow f = flowAt(grid, Num(x), Num(y));
        EXPECT_EQ(f, Flow{}) << x << ", " << y;
        EXPECT_EQ(f.distance.data, -1024);
    }
}

// A cell counts as free only if every cell of the 3 by 3 block around it, clipped at the edges,
// costs exactly 1. With cost 2 at (2, 2), cells (1, 1) and (3, 1) see it, while (4, 2) and (0, 1)
// do not.
TEST(FlowCells, IsFreeLooksAtTheClippedBlock) {
    CostField field;
    initCostfield(field, 5, 4);
    EXPECT_TRUE(isFree(field, 0, 0));
    EXPECT_TRUE(isFree(field, 4, 3));
    putObstacle(field, Num(2 * cellSize), Num(2 * cellSize), Num(2));
    struct Case {
        int x, y;
        bool free;
    } cases[] = {
        {0, 0, true}, {1, 1, false}, {2, 2, false}, {3, 3, false}, {3, 1, false},
        {4, 2, true}, {0, 3, true},  {4, 0, true},  {1, 3, false}, {0, 1, true},
    };
    for (auto c : cases) {
        EXPECT_EQ(isFree(field, c.x, c.y), c.free) << c.x << ", " << c.y;
    }
    // Exactly cost 1 only: a slightly cheaper cell is not free ground either.
    initCostfield(field, 5, 4);
    field[4][3] = raw(1023);
    // The block around (3, 2) includes (4, 3), whose cost is raw 1023; the block around (2, 1)
    // does not.
    EXPECT_FALSE(isFree(field, 3, 2));
    EXPECT_TRUE(isFree(field, 2, 1));
}

// Re-initialising at the same size clears all cells to their initial values. A new size replaces
// the dimensions, and initCostfield sets every cost to 1.
TEST(FlowCells, InitReusesOrReplaces) {
    FlowGrid grid;
    initFlowfield(grid, 3, 2);
    EXPECT_EQ(width(grid), 3);
    EXPECT_EQ(height(grid), 2);
    grid[1][1] = Flow{Num(5), 1, 2, true};
    initFlowfield(grid, 3, 2);
    EXPECT_EQ(grid[1][1], Flow{});
    initFlowfield(grid, 4, 5);
    EXPECT_EQ(width(grid), 4);
    EXPECT_EQ(height(grid), 5);
    EXPECT_EQ(height(FlowGrid{}), 0);

    CostField field;
    initCostfield(field, 2, 3);
    field[1][2] = Num(100);
    initCostfield(field, 2, 3);
    EXPECT_EQ(field[1][2], 1);
    resetCostfield(field);
    initCostfield(field, 6, 1);
    EXPECT_EQ(width(field), 6);
    EXPECT_EQ(height(field), 1);
    EXPECT_EQ(field[5][0], 1);
}

// The first calculation on a new thread grows that thread's node buffer three times, by a factor
// of three each time (24, 72, 216). A second run on the same thread reuses the buffer without
// printing, and reset plus the same source reproduces the same grid.
TEST(FlowBuffer, FirstComputationOnAThreadGrowsThenReuses) {
    onFreshThread([] {
        FlowGrid grid;
        CostField field;
        initFlowfield(grid, gridW, gridH);
        initCostfield(field, gridW, gridH);
        putSource(grid, Num(10 * cellSize), Num(10 * cellSize));
        testing::internal::CaptureStdout();
        calculateFlow(grid, field);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Resizing to 24\nResizing to 72\nResizing to 216\n");
        EXPECT_EQ(lastNodeBuffer.size(), 216u);

        const FlowGrid first = grid;
        resetFlowfield(grid);
        putSource(grid, Num(10 * cellSize), Num(10 * cellSize));
        testing::internal::CaptureStdout();
        calculateFlow(grid, field);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(grid, first);
    });
}

namespace {

// A grid of the game's size with a few sources placed from seed, computed
// over a cost field with the world's obstacle and one building box.
FlowGrid seededGrid(int seed) {
    FlowGrid grid;
    initFlowfield(grid, gridW, gridH);
    for (int i = 0; i < 4; ++i) {
        putSource(grid, Num((seed * 97 + i * 211) % 800), Num((seed * 53 + i * 149) % 592));
    }
    return grid;
}

// A cost-100 bar 26 cells wide and 2 high, and a 2 by 2 box of cost 2, both given in world units.
CostField worldCostField() {
    CostField field;
    initCostfield(field, gridW, gridH);
    putObstacle(field, SDL_Rect{160, 272, 416, 32}, Num(100));
    putObstacle(field, SDL_Rect{480, 96, 32, 32}, Num(2));
    return field;
}

} // namespace

// The expected grids are computed on the main thread first. Each worker then builds seed r ×
// threads + t and writes only into results[t], and the shared field is only read. All threads are
// joined before any comparison.
TEST(FlowBuffer, ConcurrentComputationsMatchSequentialOnes) {
    const CostField field = worldCostField();
    constexpr int threads = 6;
    constexpr int rounds = 20;

    std::vector<FlowGrid> expected;
    for (int t = 0; t < threads * rounds; ++t) {
        FlowGrid grid = seededGrid(t);
        calculateFlow(grid, field);
        expected.push_back(std::move(grid));
    }

    std::vector<std::vector<FlowGrid>> results(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                FlowGrid grid = seededGrid(r * threads + t);
                calculateFlow(grid, field);
                results[t].push_back(std::move(grid));
            }
        });
    }
    for (auto& th : pool) {
        th.join();
    }
    for (int t = 0; t < threads; ++t) {
        for (int r = 0; r < rounds; ++r) {
            EXPECT_TRUE(results[t][r] == expected[r * threads + t])
                << "thread " << t << " round " << r;
        }
    }
}

// The threadsafe death-test style re-runs the test in a child process. unitbuf makes anything
// written to std::cout reach the stream before the child dies. A step of cost Num(1) would give
// (1, 0) about Num(1000000), better than its Num(5000000), so a cell already marked finalised
// would be improved.
TEST(FlowDeathTest, ImprovingAFinalisedCellFails) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FlowGrid grid;
    CostField field;
    initFlowfield(grid, 3, 1);
    initCostfield(field, 3, 1);
    grid[0][0].distance = Num(0);
    grid[1][0].distance = Num(5000000);
    grid[1][0].finalised = true;
    EXPECT_DEATH(
        {
            std::cout.setf(std::ios::unitbuf);
            maybeUpdate(grid, 0, 0, 1, 0, Num(1), field);
        },
        "finalised");
    // Without the finalised flag the same step is an ordinary improvement.
    grid[1][0].finalised = false;
    EXPECT_TRUE(maybeUpdate(grid, 0, 0, 1, 0, Num(1), field));
    EXPECT_EQ(grid[1][0].distance.data, 1024000000);
}

// Steps that land outside the grid return false without writing anything.
TEST(FlowRelax, StepTowardOutsideOrNotBetterDoesNothing) {
    FlowGrid grid;
    CostField field;
    initFlowfield(grid, 3, 3);
    initCostfield(field, 3, 3);
    grid[0][0].distance = Num(0);
    for (auto [dx, dy] : {std::pair{-1, 0}, {0, -1}, {-1, -1}}) {
        EXPECT_FALSE(maybeUpdate(grid, 0, 0, dx, dy, Num(1), field));
    }
    // An equal distance keeps the first vector.
    grid[1][1].distance = Num(0);
    grid[0][1].distance = raw(1024000000);
    grid[0][1].vx = 7;
    // The candidate equals the stored 1024000000, and only a strictly smaller distance replaces
    // the stored one.
    EXPECT_FALSE(maybeUpdate(grid, 1, 1, -1, 0, Num(1), field));
    EXPECT_EQ(grid[0][1].vx, 7);
    // A negative step cost never lowers below the centre's distance.
    grid[2][2].distance = Num(3);
    grid[2][1] = Flow{};
    // (2, 1) starts unreached at -1, so the update succeeds, but the result is clamped at the
    // centre's Num(3) instead of dropping to 2.
    EXPECT_TRUE(maybeUpdate(grid, 2, 2, 0, -1, Num(-1), field));
    EXPECT_EQ(grid[2][1].distance, Num(3));
}

// All cells unreached: the search reports nothing and still sets the output coordinates to 0.
TEST(FlowDebug, FindLowestDistanceSkipsFinalisedAndUnreached) {
    FlowGrid grid;
    initFlowfield(grid, 4, 3);
    int fx = 9, fy = 9;
    EXPECT_FALSE(findLowestDistance(grid, fx, fy));
    EXPECT_EQ(fx, 0);
    EXPECT_EQ(fy, 0);

    grid[3][2].distance = Num(7);
    grid[1][2].distance = Num(7);
    grid[2][0].distance = Num(1);
    grid[2][0].finalised = true;
    // The finalised cell at distance 1 is skipped. Of the two cells at 7, (1, 2) is found first
    // because x is scanned as the outer loop.
    EXPECT_TRUE(findLowestDistance(grid, fx, fy));
    EXPECT_EQ(fx, 1) << "the first of equal distances is kept";
    EXPECT_EQ(fy, 2);
    grid[3][1].distance = Num(0);
    EXPECT_TRUE(findLowestDistance(grid, fx, fy));
    EXPECT_EQ(fx, 3);
    EXPECT_EQ(fy, 1);
}

TEST(FlowDebug, RgbFromHslSectors) {
    const double pi = 3.14159265358979323846;
    // s 0.6, l 0.4: c 0.48, m 0.16; at the middle of each sector x = 0.24.
    struct Case {
        double sector;
        double r, g, b;
    } cases[] = {
        {0.5, 0.64, 0.40, 0.16}, {1.5, 0.40, 0.64, 0.16}, {2.5, 0.16, 0.64, 0.40},
        {3.5, 0.16, 0.40, 0.64}, {4.5, 0.40, 0.16, 0.64}, {5.5, 0.64, 0.16, 0.40},
    };
    for (auto c : cases) {
        // In sector 0 the result is (c + m, x + m, m) = (0.64, 0.40, 0.16). Each later sector
        // rotates these three values.
        auto rgb = rgbFromHSL(c.sector * pi / 3, 0.6, 0.4);
        EXPECT_NEAR(rgb[0], c.r, 1e-9) << c.sector;
        EXPECT_NEAR(rgb[1], c.g, 1e-9) << c.sector;
        EXPECT_NEAR(rgb[2], c.b, 1e-9) << c.sector;
    }
}

TEST(FlowDebug, ColorOfFlow) {
    struct Case {
        Flow flow;
        int r, g, b;
    } cases[] = {
        {Flow{Num(0), 1, 0, true}, 128, 128, 128},   // a source
        {Flow{Num(-1), 0, 0, false}, 128, 128, 128}, // unreached
        {Flow{Num(3), 0, 0, true}, 128, 128, 128},   // no vector
        // atan2(0, 1) + pi = pi: sector 3 at its start, (m, m + c, m + c)
        {Flow{Num(3), 0, 1, true}, 40, 163, 163},
        // atan2(0, -1) + pi = 2 pi: h = 6, the last sector with x = 0: (m + c, m, m)
        {Flow{Num(3), 0, -1, true}, 163, 40, 40},
    };
    for (const auto& c : cases) {
        const pelmsdl::Color3 color = colorOfFlow(c.flow);
        EXPECT_EQ(color.r, c.r) << c.flow.vx << "," << c.flow.vy;
        EXPECT_EQ(color.g, c.g) << c.flow.vx << "," << c.flow.vy;
        EXPECT_EQ(color.b, c.b) << c.flow.vx << "," << c.flow.vy;
    }
}

TEST(FlowDebug, DrawFlowFillsReachedCells) {
    // SDL_PIXELFORMAT_RGBA32 stores bytes in R, G, B, A order on any endianness, so p[0..2] read
    // red, green and blue directly. At 64 by 32 pixels the surface holds a 4 by 2 grid of 16-pixel
    // cells.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 32, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);

    FlowGrid grid;
    initFlowfield(grid, 4, 2);
    grid[0][0] = Flow{Num(0), 0, 0, true};
    grid[1][1] = Flow{Num(3), 0, 1, true};
    drawFlow(renderer, grid);
    SDL_RenderPresent(renderer);

    auto pixel = [&](int x, int y) {
        const auto* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
        const Uint8* p = row + x * 4;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // Cell (0, 0) spans pixels 0 to 15 and is drawn in the source grey. Cell (1, 1) spans pixels
    // 16 to 31 and is drawn in the colour of vector (0, 1).
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{128, 128, 128}));
    EXPECT_EQ(pixel(15, 15), (std::vector<int>{128, 128, 128}));
    EXPECT_EQ(pixel(16, 16), (std::vector<int>{40, 163, 163}));
    EXPECT_EQ(pixel(31, 31), (std::vector<int>{40, 163, 163}));
    EXPECT_EQ(pixel(16, 0), (std::vector<int>{0, 0, 0})) << "unreached cells stay undrawn";
    // Pixel (40, 20) lies in cell (2, 1), which is unreached and so keeps the black from the
    // clear.
    EXPECT_EQ(pixel(40, 20), (std::vector<int>{0, 0, 0}));

    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}
