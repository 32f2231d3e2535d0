/*
 * Builds the fresh lobby, slot i with faction i, and maps a slot's faction index to the table, or
 * to unknownFaction when out of range.
 */
#include "zarvo/lobby.hpp"

namespace zarvo {

LobbyState LobbyState::fresh() {
    LobbyState state;
    for (std::size_t i = 0; i < state.slots.size(); ++i) {
        state.slots[i].factionIndex = static_cast<std::int32_t>(i);
    }
    return state;
}

Faction getFaction(const Slot& slot) {
    if (slot.factionIndex < 0 || static_cast<std::size_t>(slot.factionIndex) >= factions.size()) {
        return unknownFaction;
    }
    return factions[static_cast<std::size_t>(slot.factionIndex)];
}

} // namespace zarvo
