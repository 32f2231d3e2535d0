#include "zarvo/data/loader.hpp"

#include <cstdint>
#include <iostream>
#include <memory>

namespace zarvo::data {

namespace {

using sdlang::Tag;

// Each setter leaves the field alone when the block has no tag of that name;
// otherwise the field takes the tag's first value of exactly the field's type,
// or zero, false or empty text when the tag has none.

void setText(const Tag& block, const char* name, std::string& field) {
    if (const Tag* tag = block.getTag(name)) {
        field = tag->getValue<std::string>("");
    }
}

void setInt(const Tag& block, const char* name, int& field) {
    if (const Tag* tag = block.getTag(name)) {
        field = tag->getValue<std::int32_t>(0);
    }
}

void setBool(const Tag& block, const char* name, bool& field) {
    if (const Tag* tag = block.getTag(name)) {
        field = tag->getValue<bool>(false);
    }
}

// A double is sought first among all values, then a 32-bit integer.
void setNum(const Tag& block, const char* name, Num& field) {
    if (const Tag* tag = block.getTag(name)) {
        double value = 0.0;
        if (std::optional<double> d = tag->firstValue<double>()) {
            value = *d;
        } else if (std::optional<std::int32_t> i = tag->firstValue<std::int32_t>()) {
            value = static_cast<double>(*i);
        }
        field = Num::fromDouble(value);
    }
}

// The record of that name in the map, made with the defaults when missing.
template <typename Record>
Record& recordNamed(std::map<std::string, std::shared_ptr<Record>>& map, const std::string& name) {
    std::shared_ptr<Record>& slot = map[name];
    if (!slot) {
        slot = std::make_shared<Record>();
    }
    return *slot;
}

// A reference tag always sets a reference; a name not defined (yet) gets a
// record with the defaults, which a later definition of that name fills.
template <typename Record>
void setReference(const Tag& block, const char* name,
                  std::map<std::string, std::shared_ptr<Record>>& map, const Record*& field) {
    if (const Tag* tag = block.getTag(name)) {
        field = &recordNamed(map, tag->getValue<std::string>(""));
    }
}

[[noreturn]] void reject(const std::string& kind, const std::string& name, const char* field,
                         const std::string& problem) {
    throw ContentError("Invalid content: " + kind + " '" + name + "': " + field + " " + problem);
}

} // namespace

void loadUnit(Definitions& definitions, const std::string& name, const sdlang::Tag& unitTag) {
    UnitType& type = recordNamed(definitions.units, name);
    setText(unitTag, "graphicName", type.graphicName);
    setInt(unitTag, "graphicType", type.graphicType);
    setInt(unitTag, "size", type.size);
    setInt(unitTag, "maxLive", type.maxLive);
    setInt(unitTag, "armor", type.armor);
    setNum(unitTag, "maxSpeed", type.maxSpeed);
    setNum(unitTag, "fightingDistance", type.fightingDistance);
    setInt(unitTag, "directDamage", type.directDamage);
    setInt(unitTag, "areaDamage", type.areaDamage);
    setInt(unitTag, "areaDamageRadius", type.areaDamageRadius);
    setInt(unitTag, "movementIterations", type.movementIterations);
    setInt(unitTag, "fightIterations", type.fightIterations);
    setReference(unitTag, "spawnType", definitions.units, type.spawnType);
    setInt(unitTag, "spawnIterations", type.spawnIterations);
    setInt(unitTag, "spawnCount", type.spawnCount);
}

void loadBuilding(Definitions& definitions, const std::string& name,
                  const sdlang::Tag& buildingTag) {
    BuildingType& type = recordNamed(definitions.buildings, name);
    setText(buildingTag, "graphicName", type.graphicName);
    setInt(buildingTag, "graphicType", type.graphicType);
    setText(buildingTag, "buttonName", type.buttonName);
    setInt(buildingTag, "cost", type.cost);
    setInt(buildingTag, "income", type.income);
    setInt(buildingTag, "size", type.size);
    setInt(buildingTag, "maxLive", type.maxLive);
    setInt(buildingTag, "armor", type.armor);
    setInt(buildingTag, "regen", type.regen);
    setInt(buildingTag, "startStun", type.startStun);
    setInt(buildingTag, "spawnCount", type.spawnCount);
    setReference(buildingTag, "spawnType", definitions.units, type.spawnType);
    setInt(buildingTag, "showSpawn", type.showSpawn);
    setInt(buildingTag, "maxDevelopment", type.maxDevelopment);
    setInt(buildingTag, "activationCost", type.activationCost);
    setBool(buildingTag, "overtakable", type.overtakable);
    setReference(buildingTag, "destroyTo", definitions.buildings, type.destroyTo);
    setReference(buildingTag, "developTo", definitions.buildings, type.developTo);
}

void loadPlayerInfo(Definitions& definitions, const sdlang::Tag& piTag) {
    PlayerInfo info;
    if (const Tag* bar = piTag.getTag("actionBar")) {
        for (const Tag* entry : bar->defaultChildren()) {
            info.actionBar.push_back(entry->getValue<std::string>(""));
        }
    }
    setInt(piTag, "baseIncome", info.baseIncome);
    setInt(piTag, "startResources", info.startResources);
    definitions.playerInfo = std::move(info);
}

Definitions readDefinitions(const sdlang::Tag& root) {
    Definitions definitions;
    for (const Tag* child : root.expectTag("units").defaultChildren()) {
        if (child->getName() != "unit") {
            throw ContentError("Enforcement failed");
        }
        loadUnit(definitions, child->getValue<std::string>(""), *child);
    }
    for (const Tag* child : root.expectTag("buildings").defaultChildren()) {
        if (child->getName() != "building") {
            throw ContentError("Enforcement failed");
        }
        loadBuilding(definitions, child->getValue<std::string>(""), *child);
    }
    loadPlayerInfo(definitions, root.expectTag("playerInfo"));
    return definitions;
}

void validateDefinitions(const Definitions& definitions) {
    for (const auto& [name, type] : definitions.units) {
        // Ageing divides the full life by these.
        if (type->movementIterations == 0) {
            reject("unit", name, "movementIterations", "must not be 0");
        }
        if (type->fightIterations == 0) {
            reject("unit", name, "fightIterations", "must not be 0");
        }
        // The colour of a unit divides by half its full life.
        if (type->maxLive < 2) {
            reject("unit", name, "maxLive",
                   "must be at least 2, is " + std::to_string(type->maxLive));
        }
        // A shot aims at a random point of its target's box; the spawn preview
        // scales by the size.
        if (type->size <= 0) {
            reject("unit", name, "size",
                   "must be greater than 0, is " + std::to_string(type->size));
        }
        if (type->spawnCount < 0) {
            reject("unit", name, "spawnCount",
                   "must not be negative, is " + std::to_string(type->spawnCount));
        }
    }
    for (const auto& [name, type] : definitions.buildings) {
        if (type->size <= 0) {
            reject("building", name, "size",
                   "must be greater than 0, is " + std::to_string(type->size));
        }
        if (type->spawnCount < 0) {
            reject("building", name, "spawnCount",
                   "must not be negative, is " + std::to_string(type->spawnCount));
        }
    }
    // Every match starts with buildings of this kind.
    if (definitions.buildings.find("Base1") == definitions.buildings.end()) {
        throw ContentError("Invalid content: buildings: no building 'Base1', the kind every match "
                           "starts with");
    }
    const std::vector<std::string>& bar = definitions.playerInfo.actionBar;
    for (size_t i = 0; i < bar.size(); ++i) {
        if (definitions.buildings.find(bar[i]) == definitions.buildings.end()) {
            throw ContentError("Invalid content: playerInfo: actionBar entry " + std::to_string(i) +
                               " names no building: '" + bar[i] + "'");
        }
    }
}

Definitions loadDefinitions(const std::string& path) {
    std::cout << "Loading" << std::endl;
    Definitions definitions = readDefinitions(sdlang::parseFile(path));
    validateDefinitions(definitions);
    return definitions;
}

} // namespace zarvo::data
