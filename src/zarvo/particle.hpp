#pragma once
// Shots and sparks: the purely visual effects of combat. Both live in fixed
// pools of 200 entries, one pool of each kind per thread, filled by unit code
// during ticks and advanced and drawn once per frame after the objects. They
// run on the wall clock (SDL_GetTicks) and draw their random values from the
// process-wide visual generator, never from the match's generator, so nothing
// here feeds back into the simulation.

#include "zarvo/camera.hpp"
#include "zarvo/num.hpp"

#include <pelmsdl/video.hpp>

#include <SDL.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>

namespace zarvo {

// ---- process-wide visual generator ------------------------------------------
// An MT19937 with an unpredictable seed, separate from every match's generator.
// It feeds only what is shown (sparks, where a shot lands); only the main
// thread draws from it.
std::mt19937& visualRandom();
// A uniform integer in [lo, hi) from the visual generator; lo when the range
// is empty.
int visualUniformInt(int lo, int hi);
// A uniform double in [lo, hi) from the visual generator.
double visualUniformDouble(double lo, double hi);

// ---- shots --------------------------------------------------------------------

inline constexpr int particlePoolSize = 200;
// A shot flies for its first 200 ms, then bursts until it is 520 ms old.
inline constexpr std::uint32_t shotFlightMs = 200;
inline constexpr std::uint32_t shotLifeMs = 520;

struct Projectile {
    int startTicks = 0; // SDL_GetTicks() when the shot entered the pool
    pelmsdl::Color3 color;
    Num startX;
    Num startY;
    Num endX;
    Num endY;
    int size = 1;   // half the side of the flying square, world units
    int radius = 0; // full radius of the burst, world units
    bool active = false;
};

// How one shot is drawn at a given age.
struct ShotLook {
    enum class Phase { Flight, Burst, Expired };
    Phase phase = Phase::Expired;
    bool visible = false; // false for an expired shot and a burst still below one pixel
    SDL_Rect dst{0, 0, 0, 0};
    double angle = 0;         // flight: degrees, clockwise, from start toward end
    std::uint8_t alpha = 255; // burst: fades out over its last 70 ms
};
ShotLook projectileLook(const Projectile& p, std::uint32_t age, Camera cam);

struct ProjectileArray {
    std::array<Projectile, particlePoolSize> projectiles{};
    int pos = 0; // slot filled last; the next search starts here
    // Every slot was found in use and none has been retired since: put fails
    // without looking. Code that frees a slot by hand clears it too.
    bool knownFull = false;

    // Stores the shot, stamped with the current time; false (and the shot is
    // dropped) when every slot is in use.
    bool put(Projectile p);
    // Draws every live shot and retires those older than their life.
    void updateAndDraw(SDL_Renderer* display, Camera cam);
};

// ---- sparks -------------------------------------------------------------------

inline constexpr int sparkLifeMs = 850;

struct ColorParticle {
    pelmsdl::Color3 color;
    int startTicks = 0; // SDL_GetTicks() when the spark entered the pool
    Num posX;
    Num posY;
    Num velX; // world units per drawn frame
    Num velY;
    Num accX; // world units per drawn frame per frame
    Num accY;
    double rotation = 0;         // degrees, clockwise
    double rotationSpeed = 2.0;  // degrees per drawn frame
    std::string name = "sparks"; // texture name
    bool active = false;
};

// Opacity of a spark of the given age: full through 230 ms, then fading
// linearly to 0 at 850 ms.
std::uint8_t sparkAlpha(int age);
// One drawn frame of motion: position by the old velocity, then velocity by
// the acceleration, and the picture turns by its rotation speed.
void moveSpark(ColorParticle& p);
// Where a spark is drawn: a 3 x 3 world-unit square whose top-left corner is
// at the spark's position.
SDL_Rect sparkRect(const ColorParticle& p, Camera cam);

struct ColorParticleArray {
    std::array<ColorParticle, particlePoolSize> particles{};
    int pos = 0; // slot filled last; the next search starts here
    // Every slot was found in use and none has been retired since: put fails
    // without looking. Code that frees a slot by hand clears it too.
    bool knownFull = false;

    // As ProjectileArray::put.
    bool put(ColorParticle p);
    // A ring of count sparks at (posX, posY) flying outward at about 0.4 units
    // per frame, with a little random jitter; sparks that do not fit are
    // dropped.
    void spawn(Num posX, Num posY, pelmsdl::Color3 color, int count);
    // As above, each spark also given the velocity (addVelX, addVelY).
    void spawn(Num posX, Num posY, pelmsdl::Color3 color, Num addVelX, Num addVelY, int count);
    // Moves and draws every live spark and retires those older than their life.
    void updateAndDraw(SDL_Renderer* display, Camera cam);
};

// The pools of the calling thread; in practice only the main thread has any.
extern thread_local ProjectileArray globalProjectileArray;
extern thread_local ColorParticleArray globalColorParticleArray;

} // namespace zarvo
