#include "zarvo/game/base.hpp"

#include "zarvo/game/index.hpp"

#include "pelmsdl/system.hpp"
#include "pelmsdl/video.hpp"
#include "zarvo/particle.hpp"

#include <SDL_image.h>
#include <tbb/parallel_for_each.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <iterator>
#include <sstream>
#include <unordered_map>

namespace zarvo::game {

// ---- shared helpers -------------------------------------------------------------

Num distanceBetween(Num x1, Num y1, Num x2, Num y2) {
    Num dx = x1 - x2;
    Num dy = y1 - y2;
    return sqrt(dx * dx + dy * dy);
}

Num distanceBetween(const GameObject& o, Num x, Num y) {
    return distanceBetween(o.x, o.y, x, y);
}

Num distanceBetween(const GameObject& o1, const GameObject& o2) {
    return distanceBetween(o1, o2.x, o2.y);
}

Color degradeColor(Color color, int num, int denom) {
    assert(denom != 0 && "degradeColor: denominator 0");
    const int r = color.r;
    const int g = color.g;
    const int b = color.b;
    const int gray = (std::max({r, g, b}) + std::min({r, g, b})) / 3;
    // In 64 bits: a unit that keeps being hit after its death can pass a life
    // far below zero, and the products must not overflow then.
    const std::int64_t n = num;
    const std::int64_t d = denom;
    auto channel = [&](std::int64_t v) {
        const std::int64_t mixed = v * n / d + (d - n) * gray / d;
        return static_cast<std::uint8_t>(static_cast<std::uint64_t>((20 * v + 80 * mixed) / 100));
    };
    return Color{channel(r), channel(g), channel(b)};
}

SDL_Texture* getTextureOnce(SDL_Renderer* display, const std::string& name) {
    // Per thread: textures belong to the renderer of the thread that draws.
    thread_local std::unordered_map<std::string, SDL_Texture*> textures;
    if (auto found = textures.find(name); found != textures.end()) {
        return found->second;
    }
    const std::string path = "data/" + name + ".png";
    SDL_Surface* surface = IMG_Load(path.c_str());
    if (surface == nullptr) {
        // SDL's current error text names the file and what went wrong.
        throw pelmsdl::SDLException();
    }
    SDL_Texture* texture = nullptr;
    try {
        texture = pelmsdl::fromSurface(display, surface);
    } catch (...) {
        pelmsdl::free(surface);
        throw;
    }
    pelmsdl::free(surface);
    textures.emplace(name, texture);
    return texture;
}

// ---- fingerprint ----------------------------------------------------------------

Hasher::Hasher(const World& world) : world_(world) {}

void Hasher::addUint(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        hash_ ^= (v >> (8 * i)) & 0xffu;
        hash_ *= 1099511628211ull;
    }
}

void Hasher::addDouble(double d) {
    addUint(std::bit_cast<std::uint64_t>(d));
}

void Hasher::addText(std::string_view text) {
    addUint(text.size());
    for (char c : text) {
        hash_ ^= static_cast<unsigned char>(c);
        hash_ *= 1099511628211ull;
    }
}

void Hasher::addColor(Color c) {
    addUint(c.r);
    addUint(c.g);
    addUint(c.b);
}

void Hasher::addRect(SDL_Rect r) {
    addInt(r.x);
    addInt(r.y);
    addInt(r.w);
    addInt(r.h);
}

void Hasher::addPlayer(const Player* p) {
    if (p == nullptr) {
        addInt(-1);
        return;
    }
    const auto& players = world_.players;
    const auto found = std::find(players.begin(), players.end(), p);
    addInt(found == players.end() ? -2 : found - players.begin());
}

void Hasher::addObject(const GameObject* o) {
    if (o == nullptr) {
        addInt(-1);
        return;
    }
    std::int64_t index = 0;
    for (const GameObject* listed : world_.objects) {
        if (listed == o) {
            addInt(index);
            return;
        }
        ++index;
    }
    addInt(-2);
}

std::uint64_t fingerprint(const World& world) {
    Hasher h(world);
    h.addInt(world.iteration);
    std::ostringstream generatorState;
    generatorState << world.random;
    h.addText(generatorState.str());
    h.addUint(world.players.size());
    for (const Player* p : world.players) {
        h.addColor(p->color);
        h.addInt(p->money);
        h.addBool(p->active);
    }
    h.addUint(world.obstacles.size());
    for (const SDL_Rect& r : world.obstacles) {
        h.addRect(r);
    }
    h.addUint(world.objects.size());
    for (const GameObject* o : world.objects) {
        h.addNum(o->x);
        h.addNum(o->y);
        h.addPlayer(o->owner);
        o->hashState(h);
    }
    return h.value();
}

// ---- GameObject defaults ----------------------------------------------------------

void GameObject::preUpdate(World&) {}

void GameObject::draw(SDL_Renderer* display, World&, Camera cam) {
    pelmsdl::setColor(display, getColor());
    pelmsdl::fillRect(display, boundingBoxByCamera(cam));
}

SDL_Rect GameObject::boundingBox() const {
    const int r = size() / 2;
    const int x0 = static_cast<int>(round(x - r));
    const int y0 = static_cast<int>(round(y - r));
    return SDL_Rect{x0, y0, size(), size()};
}

SDL_Rect GameObject::boundingBoxByCamera(Camera cam) const {
    const int s = size();
    const int r = s / 2;
    const int side = cam.transformSize(Num(s));
    return SDL_Rect{cam.transformX(x - r), cam.transformY(y - r), side, side};
}

void GameObject::activate(World&) {}

void GameObject::influenceFlowfields(World&, std::vector<FlowGrid>&, CostField&) {}

Color GameObject::getColor() const {
    if (owner == nullptr) {
        return Color{255, 255, 255};
    }
    return owner->color;
}

// ---- object allocator -------------------------------------------------------------

ObjectAllocator::~ObjectAllocator() {
    while (head_ != nullptr) {
        FreeBlock* next = head_->next;
        ::operator delete(static_cast<void*>(head_));
        head_ = next;
    }
}

void* ObjectAllocator::allocate(std::size_t size) {
    if (size > blockSize) {
        return ::operator new(size);
    }
    if (head_ == nullptr) {
        return ::operator new(blockSize);
    }
    FreeBlock* block = head_;
    head_ = block->next;
    --freeCount_;
    return block;
}

void ObjectAllocator::release(void* memory, std::size_t size) {
    if (memory == nullptr) {
        return;
    }
    if (size > blockSize) {
        ::operator delete(memory);
        return;
    }
    auto* block = new (memory) FreeBlock{head_};
    head_ = block;
    ++freeCount_;
}

// ---- World ------------------------------------------------------------------------

namespace {

FlowData makeFlowData(std::size_t playerCount) {
    FlowData data;
    data.grids.resize(playerCount);
    for (FlowGrid& grid : data.grids) {
        initFlowfield(grid, World::gridWidth, World::gridHeight);
    }
    initCostfield(data.costfield, World::gridWidth, World::gridHeight);
    return data;
}

// One point of each flow cell that the whole numbers first .. first + length
// - 1 reach along one axis, in ascending order: the cell of a point is
// int(p / 16), truncating toward zero, so the cells form one run from the
// first point's to the last point's, and each cell's own points meet the
// range in an interval that holds the cell's corner clamped into the range.
std::vector<int> cellRepresentatives(int first, int length) {
    std::vector<int> points;
    if (length <= 0) {
        return points;
    }
    const std::int64_t last = std::int64_t{first} + length - 1;
    const std::int64_t firstCell = first / cellSize;
    const std::int64_t lastCell = last / cellSize;
    for (std::int64_t c = firstCell; c <= lastCell; ++c) {
        points.push_back(static_cast<int>(std::clamp<std::int64_t>(c * cellSize, first, last)));
    }
    return points;
}

// The ticks-per-second meter: start of the current window and the ticks
// counted in it. Shown only, never part of the match.
thread_local std::uint32_t lastTicks = 0;
thread_local int countIterations = 0;

} // namespace

World::World(std::vector<std::unique_ptr<Player>> playerList, std::vector<GameObject*> objectList)
    : objects(objectList.begin(), objectList.end()), random(1),
      flowWorker(makeFlowData(playerList.size()), &World::workTheFields),
      index_(std::make_unique<ObjectIndex>()) {
    for (const auto& p : playerList) {
        assert(p != nullptr && "World: null player");
        players.push_back(p.get());
    }
    ownedPlayers_ = std::move(playerList);
    flowWorker.startThread();
    // The first computation sees neither the obstacle nor objects appended
    // after construction.
    prepareFlowfields();
    flowWorker.startWork();
    obstacles.push_back(SDL_Rect{160, 272, 416, 32});
}

World::~World() {
    if (flowWorker.working()) {
        try {
            flowWorker.wait();
        } catch (...) {
            // A failed flow job has nothing left to hand over.
        }
    }
    for (GameObject* object : objects) {
        dispose(object);
    }
    objects.clear();
}

void World::dispose(GameObject* object) {
    const std::size_t allocated = object->allocatedSize_;
    if (allocated == 0) {
        delete object;
        return;
    }
    void* memory = dynamic_cast<void*>(object);
    object->~GameObject();
    gameObjectAllocator.release(memory, allocated);
}

std::vector<FlowGrid>& World::flowfields() {
    return flowWorker.data().grids;
}

CostField& World::costfield() {
    return flowWorker.data().costfield;
}

void World::addObject(GameObject* object) {
    // Objects spawned during the update pass are targets for the objects
    // updated after them.
    const bool indexed = index_->active();
    objects.push_back(object);
    if (indexed) {
        index_->add(object);
    }
}

const ObjectIndex* World::activeIndex() const {
    return scans == Scans::indexed && index_->active() ? index_.get() : nullptr;
}

void World::prepareFlowfields() {
    std::vector<FlowGrid>& grids = flowfields();
    CostField& cost = costfield();
    for (FlowGrid& grid : grids) {
        resetFlowfield(grid);
    }
    resetCostfield(cost);
    // Every point of an obstacle raises the cost of its cell; each cell the
    // points reach is written once, through one of its points.
    const Num obstacleCost(100);
    for (const SDL_Rect& r : obstacles) {
        const std::vector<int> xs = cellRepresentatives(r.x, r.w);
        const std::vector<int> ys = cellRepresentatives(r.y, r.h);
        for (int px : xs) {
            for (int py : ys) {
                putObstacle(cost, Num(px), Num(py), obstacleCost);
            }
        }
    }
    for (GameObject* object : objects) {
        object->influenceFlowfields(*this, grids, cost);
    }
}

void World::workTheFields(FlowData& data) {
    const CostField& cost = data.costfield;
    tbb::parallel_for_each(data.grids.begin(), data.grids.end(),
                           [&cost](FlowGrid& grid) { calculateFlow(grid, cost); });
}

void World::updatePlayers(const data::PlayerInfo& info) {
    if (iteration % 10 == 0) {
        for (Player* p : players) {
            p->addMoney(info.baseIncome);
        }
    }
}

void World::updateWorld(const data::Definitions& definitions) {
    // 1. The meter: a window closes once the clock is more than 1000 ms past
    // its start; the start then advances by exactly 1000.
    const std::uint32_t now = SDL_GetTicks();
    if (lastTicks + 1000u < now) {
        debugIPS = countIterations;
        lastTicks += 1000u;
        countIterations = 0;
    }
    countIterations += 1;

    // 2. The flow data comes back to this thread.
    if (flowWorker.working()) {
        flowWorker.wait();
    }

    // The index serves the scans of the pre-update and update passes, and
    // goes dormant when they end, also when one of them throws.
    struct IndexRun {
        ObjectIndex& index;
        ~IndexRun() { index.stop(); }
    } indexRun{*index_};
    if (scans == Scans::indexed) {
        index_->rebuild(objects);
    }

    // 3. Pre-update pass.
    for (GameObject* object : objects) {
        object->preUpdate(*this);
    }

    // 4, 5. Base income before the counter moves on.
    updatePlayers(definitions.playerInfo);
    iteration += 1;

    // 6. Update pass over the objects listed now; objects appended meanwhile
    // wait for the next tick.
    bool removalNeeded = false;
    if (!objects.empty()) {
        const auto last = std::prev(objects.end());
        for (auto it = objects.begin();; ++it) {
            GameObject* object = *it;
            object->update(*this);
            index_->moved(object);
            if (object->toRemove()) {
                removalNeeded = true;
            }
            if (it == last) {
                break;
            }
        }
    }

    index_->stop();

    // 7. Removal pass over the whole list, only when some object asked for it.
    if (removalNeeded) {
        for (auto it = objects.begin(); it != objects.end();) {
            GameObject* object = *it;
            if (object->toRemove()) {
                it = objects.erase(it);
                dispose(object);
            } else {
                ++it;
            }
        }
    }

    // 8, 9. Inputs of the next flow computation, which runs until the next tick.
    prepareFlowfields();
    flowWorker.startWork();
}

void World::doAreaDamage(Num x, Num y, Num radius, int damage, Player* cause,
                         GameObject* excluded) {
    const ObjectIndex* index = activeIndex();
    if (index == nullptr) {
        doAreaDamageWholeList(x, y, radius, damage, cause, excluded);
        return;
    }
    // The candidates come in list order; the tests are those of the list walk.
    // (The buffer is borrowed for the walk, so a nested call gets its own.)
    thread_local std::vector<std::pair<std::uint32_t, GameObject*>> buffer;
    std::vector<std::pair<std::uint32_t, GameObject*>> candidates = std::move(buffer);
    candidates.clear();
    if (!index->areaCandidates(x, y, radius, cause, excluded, candidates)) {
        doAreaDamageWholeList(x, y, radius, damage, cause, excluded);
        buffer = std::move(candidates);
        return;
    }
    for (const auto& [seq, object] : candidates) {
        if (object == excluded || !hostile(cause, object->owner)) {
            continue;
        }
        if (distanceBetween(*object, x, y) <= radius) {
            object->damage(damage, cause);
        }
    }
    buffer = std::move(candidates);
}

void World::doAreaDamageWholeList(Num x, Num y, Num radius, int damage, Player* cause,
                                  GameObject* excluded) {
    for (GameObject* object : objects) {
        if (object == excluded || !hostile(cause, object->owner)) {
            continue;
        }
        if (distanceBetween(*object, x, y) <= radius) {
            object->damage(damage, cause);
        }
    }
}

void World::tryActivation(int x, int y, Player* controlledPlayer) {
    for (GameObject* object : objects) {
        // Only the player's own objects; neutral ones never.
        if (object->owner == nullptr || object->owner != controlledPlayer) {
            continue;
        }
        const SDL_Rect box = object->boundingBox();
        if (box.x <= x && x <= box.x + box.w - 1 && box.y <= y && y <= box.y + box.h - 1) {
            object->activate(*this);
        }
    }
}

// ---- drawing ------------------------------------------------------------------------

void World::drawGroundTiling(SDL_Renderer* display, Camera cam, SDL_Texture* ground, Num restrictX,
                             Num restrictY, Num restrictW, Num restrictH, Num scale) {
    const SDL_Rect mapRect = cam.transform(SDL_Rect{0, 0, mapWidth, mapHeight});
    const SDL_Rect restrictTransformed{cam.transformX(restrictX), cam.transformY(restrictY),
                                       cam.transformSize(restrictW), cam.transformSize(restrictH)};
    const SDL_Rect clipRect = pelmsdl::overlap(mapRect, restrictTransformed);
    // An empty intersection shows nothing; it is settled here rather than left
    // to SDL's handling of a clip rectangle of zero or negative size.
    if (clipRect.w <= 0 || clipRect.h <= 0) {
        SDL_RenderSetClipRect(display, nullptr);
        return;
    }
    const int tileWidth = static_cast<int>(scale * pelmsdl::width(ground));
    const int tileHeight = static_cast<int>(scale * pelmsdl::height(ground));
    // A texture too small to give a whole tile cannot be tiled: nothing drawn.
    if (tileWidth <= 0 || tileHeight <= 0) {
        SDL_RenderSetClipRect(display, nullptr);
        return;
    }
    SDL_RenderSetClipRect(display, &clipRect);
    try {
        for (int i = 0; i <= mapWidth / tileWidth; ++i) {
            for (int j = 0; j <= mapHeight / tileHeight; ++j) {
                const SDL_Rect dst{cam.transformX(i * tileWidth), cam.transformY(j * tileHeight),
                                   cam.transformSize(tileWidth), cam.transformSize(tileHeight)};
                // Tiles that miss the clip rectangle would be cut away anyway.
                if (!SDL_HasIntersection(&dst, &clipRect)) {
                    continue;
                }
                pelmsdl::renderCopy(display, ground, dst);
            }
        }
    } catch (...) {
        SDL_RenderSetClipRect(display, nullptr);
        throw;
    }
    SDL_RenderSetClipRect(display, nullptr);
}

void World::draw(SDL_Renderer* display, Camera cam) {
    const Num tileScale = Num::fromDouble(2.0 / 3.0);

    SDL_Texture* ground = getTextureOnce(display, "ground");
    SDL_SetTextureColorMod(ground, 30, 30, 30);
    SDL_SetTextureAlphaMod(ground, 255);
    drawGroundTiling(display, cam, ground, Num(0), Num(0), Num(mapWidth), Num(mapHeight),
                     tileScale);

    for (const PowerWave& w : powerWaves) {
        SDL_Texture* groundPower = getTextureOnce(display, "ground_power");
        SDL_SetTextureColorMod(groundPower, w.color.r, w.color.g, w.color.b);
        const std::int64_t now = SDL_GetTicks();
        const std::int64_t remaining = std::max<std::int64_t>(0, 1000 - (now - w.ticksStart));
        if (remaining == 0) {
            continue;
        }
        const std::int64_t elapsed = std::max<std::int64_t>(0, 1000 - remaining);
        const std::int64_t alpha = std::min<std::int64_t>(180, elapsed * 180 / 300);
        SDL_SetTextureAlphaMod(groundPower, static_cast<Uint8>(alpha));
        const long double extended =
            static_cast<long double>(remaining) * static_cast<long double>(w.speed) + w.minSize;
        const Num size = Num::fromDouble(static_cast<double>(extended));
        const Num band =
            Num::fromDouble(static_cast<double>(static_cast<std::int64_t>(w.thickness) *
                                                std::min<std::int64_t>(elapsed, 400)) /
                            400.0);
        const Num cx(w.centerX);
        const Num cy(w.centerY);
        const Num side = size * 2;
        const Num inner = (size - band) * 2;
        drawGroundTiling(display, cam, groundPower, cx - size, cy - size, side, band, tileScale);
        drawGroundTiling(display, cam, groundPower, cx - size, cy + size - band, side, band,
                         tileScale);
        drawGroundTiling(display, cam, groundPower, cx - size, cy - size + band, band, inner,
                         tileScale);
        drawGroundTiling(display, cam, groundPower, cx + size - band, cy - size + band, band, inner,
                         tileScale);
    }

    for (GameObject* object : objects) {
        object->draw(display, *this, cam);
    }

    globalProjectileArray.updateAndDraw(display, cam);
    globalColorParticleArray.updateAndDraw(display, cam);

    pelmsdl::setColor(display, Color{200, 200, 200});
    for (const SDL_Rect& o : obstacles) {
        pelmsdl::fillRect(display, SDL_Rect{cam.transformX(o.x), cam.transformY(o.y),
                                            cam.transformSize(o.w), cam.transformSize(o.h)});
    }
}

} // namespace zarvo::game
