#pragma once
// The model of one match: players, the abstract map object every building and
// unit derives from, and the World that owns them and runs the lockstep tick.
// Also the shared helpers of the simulation (hostile, distanceBetween,
// degradeColor), the texture cache and the world fingerprint used by tests to
// compare two simulations bit for bit.
//
// Ownership
// ---------
// * Players: the World owns its players. It is constructed from a list of
//   std::unique_ptr<Player> and exposes them as World::players, raw pointers in
//   lobby-slot order that stay valid for the life of the world. Players are
//   compared by identity (pointer equality); nullptr means "no owner".
// * Objects: the World owns every object in World::objects from the moment it
//   is in the list, whether it got there through the constructor, addObject or
//   a direct objects.push_back. When the tick removes a dead object, or the
//   world is destroyed, the object is destroyed and its memory goes back to
//   where it came from:
//     - objects made during play (units, player-built buildings) must be made
//       with World::make<T>(args...), which constructs them in a block of the
//       world's gameObjectAllocator and records that on the object;
//     - objects made any other way must come from plain `new T(...)` (the start
//       buildings); they are released with delete.
//   Never append an object that lives on the stack or in other storage.

#include "pelmsdl/video.hpp"
#include "zarvo/camera.hpp"
#include "zarvo/data/definitions.hpp"
#include "zarvo/flowfield.hpp"
#include "zarvo/num.hpp"
#include "zarvo/worker.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <list>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zarvo::game {

using Color = pelmsdl::Color3;

class World;
class GameObject;
class Hasher;
class ObjectIndex;

// One lobby slot's side in the match.
class Player {
  public:
    explicit Player(Color color) : color(color) {}

    // A player is an identity: objects and the world refer to it by pointer.
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // money + amount (a negative amount pays), held at the ends of the int
    // range: no income or cost, whatever the content gives, carries the money
    // past them, and every peer computes the same.
    void addMoney(std::int64_t amount) {
        const std::int64_t sum = std::int64_t{money} + amount;
        money = static_cast<int>(std::clamp<std::int64_t>(sum, std::numeric_limits<int>::min(),
                                                          std::numeric_limits<int>::max()));
    }

    Color color;         // faction colour
    int money = 0;       // resources; income and activation costs saturate (addMoney)
    bool active = false; // slot taken by a connection (read by the lockstep control only)
};

// True when the two owners differ (identity); nullptr is neutral, so
// hostile(nullptr, p) is true and hostile(nullptr, nullptr) false.
inline bool hostile(const Player* p1, const Player* p2) {
    return p1 != p2;
}

// Euclidean distance in Num: sqrt(dx * dx + dy * dy) with Num multiplication and
// the Num square root.
Num distanceBetween(Num x1, Num y1, Num x2, Num y2);
Num distanceBetween(const GameObject& o, Num x, Num y);
Num distanceBetween(const GameObject& o1, const GameObject& o2);

// The colour pulled toward a grey: num/denom of the colour plus the rest of
// (max + min) / 3, blended 20 : 80 with the colour. denom must not be 0;
// channels outside 0..255 keep their low 8 bits.
Color degradeColor(Color color, int num, int denom);

// The texture "data/<name>.png", loaded for `display` on the first request of
// the name on this thread and kept for the life of the process. Callers set the
// colour and alpha modulation they need before each copy (the texture is
// shared). A missing or unreadable file raises pelmsdl::SDLException with SDL's
// text and caches nothing.
SDL_Texture* getTextureOnce(SDL_Renderer* display, const std::string& name);

// Accumulates a 64-bit FNV-1a hash over lockstep state. Objects feed their own
// fields through GameObject::hashState; references to players and objects are
// hashed as their index in the world (list position), never as pointers.
class Hasher {
  public:
    explicit Hasher(const World& world);

    void addUint(std::uint64_t v);
    void addInt(std::int64_t v) { addUint(static_cast<std::uint64_t>(v)); }
    void addBool(bool v) { addUint(v ? 1 : 0); }
    void addNum(Num n) { addInt(n.data); }
    void addDouble(double d);
    void addText(std::string_view text);
    void addColor(Color c);
    void addRect(SDL_Rect r);
    // Index of the player in world.players, -1 for nullptr (neutral), -2 for a
    // player the world does not know.
    void addPlayer(const Player* p);
    // Position of the object in world.objects, -1 for nullptr, -2 for an
    // object that is not in the list.
    void addObject(const GameObject* o);

    std::uint64_t value() const { return hash_; }

  private:
    const World& world_;
    std::uint64_t hash_ = 14695981039346656037ull;
};

// Abstract map object: a square of side size() centred on (x, y).
class GameObject {
  public:
    GameObject(Num x, Num y, Player* owner) : x(x), y(y), owner(owner) {}
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    // ---- the simulation's operations, in slot order ----
    // Once per tick before the update pass. Default: nothing.
    virtual void preUpdate(World& world);
    virtual void update(World& world) = 0;
    virtual void damage(int amount, Player* cause) = 0;
    // Default: fills boundingBoxByCamera(cam) in getColor() (alpha 255).
    virtual void draw(SDL_Renderer* display, World& world, Camera cam);
    // (round(x - size/2), round(y - size/2), size, size) in world units.
    virtual SDL_Rect boundingBox() const;
    // The box on screen; the corner is transformed unrounded.
    virtual SDL_Rect boundingBoxByCamera(Camera cam) const;
    // Called by World::tryActivation. Default: nothing.
    virtual void activate(World& world);
    // Writes sources and costs for the next flow computation. Default: nothing.
    virtual void influenceFlowfields(World& world, std::vector<FlowGrid>& flowfields,
                                     CostField& costfield);
    // Default: the owner's colour, white when neutral.
    virtual Color getColor() const;
    virtual bool toRemove() const = 0;
    virtual int size() const = 0;

    // ---- fingerprint hook ----
    // Feeds every lockstep field of the derived object into h, starting with a
    // tag naming the kind (e.g. h.addText("Building")). x, y and owner are
    // already hashed by fingerprint(); hash type records by value (referenced
    // records by name) and object references through h.addObject.
    virtual void hashState(Hasher& h) const = 0;

    virtual ~GameObject() = default;

    Num x;
    Num y;
    Player* owner;

  private:
    friend class World;
    friend class ObjectIndex;
    // Size of the allocator block request this object was made with
    // (World::make), 0 for an object from plain new.
    std::size_t allocatedSize_ = 0;
    // Where the world's object index keeps this object during a tick: its
    // list position, its grid bucket (-1: not in the grid) and its place in
    // the bucket.
    std::uint32_t indexSeq_ = 0;
    int indexCell_ = -1;
    int indexSlot_ = 0;
};

// A visual ring that shrinks around a building that released units. Never
// part of lockstep state.
struct PowerWave {
    std::int64_t ticksStart = 0; // SDL_GetTicks at creation
    int centerX = 0;
    int centerY = 0;
    float speed = 0.0f; // half-size per millisecond of remaining life; set by the creator
    int minSize = 0;    // half-size at the end of its life
    Color color;
    int thickness = 10; // full width of the band
};

// Memory for objects made during play: a last-in, first-out free list of
// fixed 512-byte blocks. Requests up to 512 bytes take the most recently
// released block, or a fresh one; larger requests go to the heap directly.
// Released blocks are kept for reuse until the allocator is destroyed.
// Simulation thread only.
class ObjectAllocator {
  public:
    static constexpr std::size_t blockSize = 512;

    ObjectAllocator() = default;
    ObjectAllocator(const ObjectAllocator&) = delete;
    ObjectAllocator& operator=(const ObjectAllocator&) = delete;
    ~ObjectAllocator();

    void* allocate(std::size_t size);
    // size must be the size given to allocate.
    void release(void* memory, std::size_t size);
    // Blocks waiting on the free list.
    std::size_t freeBlocks() const { return freeCount_; }

  private:
    struct FreeBlock {
        FreeBlock* next;
    };
    FreeBlock* head_ = nullptr;
    std::size_t freeCount_ = 0;
};

// How the per-object scans of a tick find the objects they look at: through
// the spatial index (the normal way), or by walking the whole object list (the
// reference the index must match bit for bit, kept for tests and benchmarks).
enum class Scans { indexed, wholeList };

// One match.
class World {
  public:
    static constexpr int mapWidth = 800;
    static constexpr int mapHeight = 600;
    static constexpr int gridWidth = 50;
    static constexpr int gridHeight = 37;

    // Takes ownership of the players and of the objects (see the top of this
    // file), starts the flow worker and its first computation.
    explicit World(std::vector<std::unique_ptr<Player>> players,
                   std::vector<GameObject*> objects = {});
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    // Waits for and ends the flow worker, then releases every object.
    virtual ~World();

    // ---- virtual operations, in slot order ----
    // The per-player flow grids ([player][x][y]) and the cost field ([x][y]);
    // valid only while the worker is idle: inside updateWorld between its wait
    // and its startWork. Between ticks the data belongs to the worker (the
    // worker's data() check fails); call flowWorker.wait() first to read it.
    virtual std::vector<FlowGrid>& flowfields();
    virtual CostField& costfield();
    // Appends at the back and takes ownership.
    virtual void addObject(GameObject* object);
    // Resets the grids and cost field, writes the obstacles (cost 100) and lets
    // every object write its sources and costs.
    virtual void prepareFlowfields();
    // One tick. Only definitions.playerInfo.baseIncome is read.
    virtual void updateWorld(const data::Definitions& definitions);
    // Tiles `ground` over the map from the world origin, visible only inside
    // the given world rectangle (and the map).
    virtual void drawGroundTiling(SDL_Renderer* display, Camera cam, SDL_Texture* ground,
                                  Num restrictX, Num restrictY, Num restrictW, Num restrictH,
                                  Num scale);
    // Ground, power waves, objects, shots, sparks, obstacles.
    virtual void draw(SDL_Renderer* display, Camera cam);
    // damage to every object hostile to cause (other than excluded) whose
    // centre lies within radius (inclusive) of (x, y).
    virtual void doAreaDamage(Num x, Num y, Num radius, int damage, Player* cause,
                              GameObject* excluded);
    // The same over the whole object list: the reference for the indexed form.
    void doAreaDamageWholeList(Num x, Num y, Num radius, int damage, Player* cause,
                               GameObject* excluded);
    // activate() on every object of controlledPlayer whose box holds (x, y),
    // edges included; other players' and neutral objects are never activated.
    virtual void tryActivation(int x, int y, Player* controlledPlayer);

    // Base income every tenth tick (iteration 0, 10, 20 ... before the
    // increment).
    void updatePlayers(const data::PlayerInfo& info);
    // The worker's job: calculateFlow for every grid, in parallel.
    static void workTheFields(FlowData& data);

    // Constructs a play-time object in a block of gameObjectAllocator. The
    // object is not yet in the list: pass it to addObject.
    template <class T, class... A> T* make(A&&... args) {
        static_assert(std::is_base_of_v<GameObject, T>, "World::make makes map objects");
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                      "allocator blocks have the heap's default alignment");
        void* memory = gameObjectAllocator.allocate(sizeof(T));
        T* object;
        try {
            object = new (memory) T(std::forward<A>(args)...);
        } catch (...) {
            gameObjectAllocator.release(memory, sizeof(T));
            throw;
        }
        static_cast<GameObject*>(object)->allocatedSize_ = sizeof(T);
        return object;
    }

    // Destroys an object that is not (or no longer) in the list and releases
    // its memory to where it came from.
    void dispose(GameObject* object);

    // The object index when this tick's scans may use it: scans is indexed,
    // updateWorld is between its pre-update and removal passes, and the index
    // covers the whole list. nullptr otherwise: scan the list.
    const ObjectIndex* activeIndex() const;

    std::vector<Player*> players;      // lobby-slot order, fixed
    std::list<GameObject*> objects;    // insertion order = order of every pass
    std::mt19937 random;               // seeded with 1; drawn only by unit spawning
    int iteration = 0;                 // ticks done
    FlowWorker flowWorker;             // its data: the per-player grids and the cost field
    std::vector<PowerWave> powerWaves; // visual only, never pruned
    ObjectAllocator gameObjectAllocator;
    int debugIPS = 0;                // ticks in the meter's last full window
    std::vector<SDL_Rect> obstacles; // impassable rectangles
    Scans scans = Scans::indexed;    // never changes the outcome of a tick

  private:
    std::vector<std::unique_ptr<Player>> ownedPlayers_;
    std::unique_ptr<ObjectIndex> index_;
};

// 64-bit hash over the lockstep state: iteration, the generator's state, the
// players (money, active, colour), the obstacles and every object in list
// order (position, owner and its own fields through hashState). Waits for
// nothing and reads no flow data, which is derived from the objects.
std::uint64_t fingerprint(const World& world);

} // namespace zarvo::game
