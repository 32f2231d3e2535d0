/*
 * Implements the shot and spark pools and the visual random helpers. An entry enters a pool
 * through put, which stamps it with SDL_GetTicks and takes the first free slot, starting from the
 * one filled last. updateAndDraw runs once a frame: it takes each live entry's age from that
 * stamp, retires old entries (clearing knownFull so put searches again) and draws the rest with a
 * tinted texture looked up by name. Shots are drawn purely from their age through projectileLook,
 * while sparks also carry motion that moveSpark advances once per drawn frame.
 */
#include "zarvo/particle.hpp"

#include "zarvo/game/base.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zarvo {

thread_local ProjectileArray globalProjectileArray;
thread_local ColorParticleArray globalColorParticleArray;

// ---- visual generator -----------------------------------------------------------

std::mt19937& visualRandom() {
    // Seeded once, on first use, from std::random_device; this local static is shared by every
    // thread that calls the function.
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

namespace {
// A uniform double in [0, 1) from one 32-bit output.
double unitInterval() {
    // Dividing by 2^32 maps the largest output, 2^32 - 1, just below 1, so 1.0 never comes out.
    return static_cast<double>(visualRandom()()) / 4294967296.0;
}

// Milliseconds since start on the 32-bit wall clock (correct across its wrap).
std::uint32_t elapsedSince(int start) {
    // Unsigned subtraction wraps, so a start stamped just before the counter wrapped still gives a
    // small positive age.
    return SDL_GetTicks() - static_cast<std::uint32_t>(start);
}

// Both pools fill slots alike: look first at the slot filled last, then onward
// with wrap-around; a full pool drops the new entry and keeps the old ones.
// Once a search has found every slot in use, the pool stays full until a
// drawn frame retires a slot (`knownFull`), so a full pool answers at once
// instead of looking at every slot again for every entry offered.
template <typename Entry, std::size_t N>
bool putInto(std::array<Entry, N>& slots, int& pos, bool& knownFull, Entry entry) {
    if (knownFull) {
        return false;
    }
    // The search begins at pos itself, which a retired entry may have freed; with pos = 199 and
    // that slot busy, slot 0 is tried next.
    int i = pos;
    do {
        Entry& slot = slots[static_cast<std::size_t>(i)];
        if (!slot.active) {
            // The stamp is taken here, so any startTicks the caller set is overwritten.
            entry.startTicks = static_cast<int>(SDL_GetTicks());
            entry.active = true;
            slot = std::move(entry);
            pos = i;
            return true;
        }
        i = (i + 1) % static_cast<int>(N);
    } while (i != pos);
    // Set only after all N slots were tried; updateAndDraw clears it when it retires an entry.
    knownFull = true;
    return false;
}
} // namespace

int visualUniformInt(int lo, int hi) {
    if (hi <= lo) {
        return lo;
    }
    // The difference is taken in 64 bits so that a span from INT_MIN to INT_MAX does not overflow.
    const auto span = static_cast<std::int64_t>(hi) - lo;
    auto offset = static_cast<std::int64_t>(unitInterval() * static_cast<double>(span));
    // The clamp keeps hi excluded even if the product rounds up to span; for lo = -5, hi = 5 and a
    // unit value of 0.37, offset is 3 and the result is -2.
    return static_cast<int>(lo + std::min(offset, span - 1));
}

double visualUniformDouble(double lo, double hi) {
    const double v = lo + unitInterval() * (hi - lo);
    // Rounding can land on hi itself; stay inside the half-open range.
    return v < hi ? v : lo;
}

// ---- shots --------------------------------------------------------------------

ShotLook projectileLook(const Projectile& p, std::uint32_t age, Camera cam) {
    ShotLook look;
    if (age <= shotFlightMs) {
        const int a = static_cast<int>(age);
        // Linear interpolation over the 200 ms flight: at age 100 the shot is halfway from start
        // to end.
        const Num cx = p.startX + (p.endX - p.startX) * a / 200;
        const Num cy = p.startY + (p.endY - p.startY) * a / 200;
        const int sx = cam.transformX(cx);
        const int sy = cam.transformY(cy);
        const int half = cam.transformSize(p.size);
        // Only the ratio of the two differences matters to atan2, so their data members serve;
        // with y growing downward the angle turns clockwise.
        const long double radians = std::atan2(static_cast<long double>((p.endY - p.startY).data),
                                               static_cast<long double>((p.endX - p.startX).data));
        look.phase = ShotLook::Phase::Flight;
        look.visible = true;
        look.dst = SDL_Rect{sx - half, sy - half, 2 * half, 2 * half};
        look.angle = static_cast<double>(radians / std::numbers::pi_v<long double> * 180.0L);
        return look;
    }
    if (age <= shotLifeMs) {
        // d is the time since the flight ended, 0 to 320 ms; the burst grows with it for 250 ms.
        std::uint32_t d = age - shotFlightMs;
        std::uint32_t alpha = 255;
        // At d = 285, alpha is 255 - 35 * 255 / 70 = 128; at d = 320, the burst's last moment, it
        // reaches 0.
        if (d > 250) {
            // Full size reached: hold it and fade out over the last 70 ms.
            alpha = 255 - (d - 250) * 255 / 70;
            d = 250;
        }
        const int ex = cam.transformX(p.endX);
        const int ey = cam.transformY(p.endY);
        // The radius grows linearly with d: a radius of 40 is 20 at d = 125.
        const int r =
            cam.transformSize(static_cast<int>(static_cast<std::uint32_t>(p.radius) * d / 250));
        look.phase = ShotLook::Phase::Burst;
        look.visible = r >= 1;
        look.dst = SDL_Rect{ex - r, ey - r, 2 * r, 2 * r};
        look.alpha = static_cast<std::uint8_t>(alpha);
        return look;
    }
    return look;
}

bool ProjectileArray::put(Projectile p) {
    return putInto(projectiles, pos, knownFull, p);
}

void ProjectileArray::updateAndDraw(SDL_Renderer* display, Camera cam) {
    const std::uint32_t now = SDL_GetTicks();
    for (Projectile& p : projectiles) {
        if (!p.active) {
            continue;
        }
        const ShotLook look =
            projectileLook(p, now - static_cast<std::uint32_t>(p.startTicks), cam);
        switch (look.phase) {
        case ShotLook::Phase::Expired:
            p.active = false;
            knownFull = false;
            break;
        case ShotLook::Phase::Flight: {
            SDL_Texture* texture = game::getTextureOnce(display, "projectile");
            // The tint is set before every copy, since each shot may have its own color.
            SDL_SetTextureColorMod(texture, p.color.r, p.color.g, p.color.b);
            SDL_RenderCopyEx(display, texture, nullptr, &look.dst, look.angle, nullptr,
                             SDL_FLIP_NONE);
            break;
        }
        case ShotLook::Phase::Burst:
            if (look.visible) {
                SDL_Texture* texture = game::getTextureOnce(display, "explosion");
                SDL_SetTextureColorMod(texture, p.color.r, p.color.g, p.color.b);
                SDL_SetTextureAlphaMod(texture, look.alpha);
                pelmsdl::renderCopy(display, texture, look.dst);
            }
            break;
        }
    }
}

// ---- sparks -------------------------------------------------------------------

std::uint8_t sparkAlpha(int age) {
    // At age 500 this gives (850 - 500) * 350 / 850 = 144; it stays above 255, and so is clamped
    // to full, until about 230 ms.
    const std::int64_t alpha = (static_cast<std::int64_t>(sparkLifeMs) - age) * 350 / sparkLifeMs;
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(alpha, 0, 255));
}

void moveSpark(ColorParticle& p) {
    p.posX += p.velX;
    p.posY += p.velY;
    p.velX += p.accX;
    p.velY += p.accY;
    p.rotation += p.rotationSpeed;
}

SDL_Rect sparkRect(const ColorParticle& p, Camera cam) {
    const int s = cam.transformSize(3);
    return SDL_Rect{cam.transformX(p.posX), cam.transformY(p.posY), s, s};
}

bool ColorParticleArray::put(ColorParticle p) {
    return putInto(particles, pos, knownFull, std::move(p));
}

void ColorParticleArray::spawn(Num posX, Num posY, pelmsdl::Color3 color, int count) {
    spawn(posX, posY, color, Num(0), Num(0), count);
}

void ColorParticleArray::spawn(Num posX, Num posY, pelmsdl::Color3 color, Num addVelX, Num addVelY,
                               int count) {
    const Num speed = Num::fromRawData(409); // about 0.4 units per frame
    for (int i = 0; i < count; ++i) {
        // Spark 0 heads straight down (+y); the others follow at equal angles.
        const long double angle = 2.0L * i * std::numbers::pi_v<long double> / count;
        ColorParticle p;
        p.active = true;
        p.color = color;
        p.posX = posX;
        p.posY = posY;
        p.velX = Num::fromDouble(static_cast<double>(std::sin(angle))) * speed + addVelX;
        p.velY = Num::fromDouble(static_cast<double>(std::cos(angle))) * speed + addVelY;
        p.accX = Num();
        // A constant pull toward +y, added to the velocity once per drawn frame.
        p.accY = Num::fromRawData(30);
        const double jitterX = visualUniformDouble(-0.2, 0.2);
        const double jitterY = visualUniformDouble(-0.2, 0.2);
        p.velX += Num::fromDouble(jitterX);
        p.velY += Num::fromDouble(jitterY);
        // visualUniformInt excludes hi, so rotation is 0 to 359 degrees and rotationSpeed -5 to 4.
        p.rotation = static_cast<double>(visualUniformInt(0, 360));
        p.rotationSpeed = static_cast<double>(visualUniformInt(-5, 5));
        // put overwrites active and startTicks; when the pool is full the spark is dropped without
        // notice.
        put(std::move(p));
    }
}

void ColorParticleArray::updateAndDraw(SDL_Renderer* display, Camera cam) {
    for (ColorParticle& p : particles) {
        if (!p.active) {
            continue;
        }
        // Fading follows the wall clock, while moveSpark advances once per drawn frame, so how far
        // a spark travels in its life depends on the frame rate.
        const int age = static_cast<int>(elapsedSince(p.startTicks));
        if (age > sparkLifeMs) {
            p.active = false;
            knownFull = false;
            continue;
        }
        // Motion is applied before drawing, so a spark is never drawn at its spawn point.
        moveSpark(p);
        SDL_Texture* texture = game::getTextureOnce(display, p.name);
        SDL_SetTextureAlphaMod(texture, sparkAlpha(age));
        SDL_SetTextureColorMod(texture, p.color.r, p.color.g, p.color.b);
        const SDL_Rect dst = sparkRect(p, cam);
        SDL_RenderCopyEx(display, texture, nullptr, &dst, p.rotation, nullptr, SDL_FLIP_NONE);
    }
}

} // namespace zarvo
