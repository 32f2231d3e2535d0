// The lobby's shared state: three slots, each with a faction and the
// connection id of the peer holding it, and the fixed table of factions.
#pragma once

#include <pelmsdl/video.hpp>

#include <array>
#include <cstdint>
#include <string_view>
#include <tuple>

namespace zarvo {

// Lobby state as the host owns it and sends it to every client. Slot i becomes
// player i of the match.
struct LobbyState {
    struct Slot {
        std::int32_t factionIndex = 0; // index into `factions`
        std::int32_t id = 0;           // connection id of the holder; 0 = empty

        auto fields() { return std::tie(factionIndex, id); }
        auto fields() const { return std::tie(factionIndex, id); }
        bool operator==(const Slot&) const = default;
    };

    std::array<Slot, 3> slots{};

    auto fields() { return std::tie(slots); }
    auto fields() const { return std::tie(slots); }
    bool operator==(const LobbyState&) const = default;

    // A fresh lobby: slot i has faction i and nobody in it.
    static LobbyState fresh();
};

using Slot = LobbyState::Slot;

struct Faction {
    pelmsdl::Color3 color;
    std::string_view name;
};

inline constexpr std::array<Faction, 8> factions{{
    {{255, 128, 0}, "Amber Autocracy"},
    {{0, 128, 255}, "Sapphire Syndicate"},
    {{0, 180, 50}, "Malachite Meritocracy"},
    {{128, 128, 255}, "Lapis Loyalists"},
    {{240, 255, 10}, "Citrin Custodians"},
    {{200, 50, 255}, "Amethyst Alliance"},
    {{255, 30, 0}, "Ruby Renegades"},
    {{80, 120, 150}, "Onyx Outlaws"},
}};

// Shown for a faction index that names no faction (only a faulty host can send
// one): grey, never read from the table.
inline constexpr Faction unknownFaction{{128, 128, 128}, "Unknown faction"};

// The slot's faction, or unknownFaction when its index lies outside the table.
Faction getFaction(const Slot& slot);

} // namespace zarvo
