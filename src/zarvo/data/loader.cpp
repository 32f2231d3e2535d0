#include "zarvo/data/loader.hpp"

#include <cstdint>
#include <iomanip>
#include <iostream>
#include <limits>
#include <memory>
#include <span>
#include <sstream>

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

// ---- what the simulation holds ------------------------------------------------
//
// The ranges of the record fields that content may give. Ints are 32-bit and
// their arithmetic must never overflow; a Num holds its value times 1024 in 64
// bits. A value outside its range is refused when the content is loaded, with
// the record and the field named. The reasons, field by field:
//
//   size (both) 1 .. 1024: boxes, spacing, pushes and spawn rings add and halve
//       sizes; a box must have an inside to aim at, and 1024 (wider than the
//       map) keeps few the flow-grid cells that one box covers every tick.
//   unit maxLive 2 .. 1,000,000: the colour divides by half the life; a
//       million keeps a life, and the overshoot of the blows that land after
//       a unit's death, far inside an int.
//   building maxLive 1 .. 1,000,000,000: life plus regen (below) stays in an
//       int; a building never starts at 0 life or below.
//   armor (both) 0 .. the largest maxLive: taken off a hit, max(0, hit - armor);
//       a negative armor would add to the hit.
//   directDamage, areaDamage 0 .. 100,000: a strike deals their sum, at most
//       200,000. Life falls below 0 only through hits that land after death,
//       until the object's removal at most a tick later: more than 10,000 of
//       them on one object would be needed to leave the int range.
//   regen 0 .. 1,000,000,000: life + regen with life at most maxLive.
//   maxDevelopment -1,000,000,000 .. 1,000,000,000: development computes
//       maxDevelopment - 6 and development + 1 (negative: never activatable).
//   spawnCount (both) 0 .. 1000: one wave makes that many units at once, each
//       an object that scans the others every tick.
//   spawnIterations 0 .. int max: the spawn counter starts at it and is
//       decreased before it is tested, which the lowest int cannot take
//       (0: no self-spawning).
//   movementIterations, fightIterations: any int but 0 (ageing divides the
//       life by them; a negative one means no ageing).
//   cost, activationCost 0 .. int max: a build is paid only from money that
//       covers it; an activation is checked against the money when it is
//       marked, and several marked in one tick saturate at the bottom of the
//       int range (Player::addMoney).
//   maxSpeed 0 .. 1000 (Num): a spawned unit starts at twice its top speed;
//       steering multiplies it by a direction in Num, which must not wrap, and
//       a tick's move stays small against the range where a position converts
//       to int exactly.
//   fightingDistance, areaDamageRadius 0 .. 100,000: compared with distances
//       on a map 800 wide.
//
// Left unchecked, since the simulation holds every int value: graphicType and
// showSpawn (only compared with 0), startStun (counted down while above 0),
// income, baseIncome and startResources (money saturates at the ends of the
// int range, Player::addMoney).

constexpr int intMin = std::numeric_limits<int>::min();
constexpr int intMax = std::numeric_limits<int>::max();
constexpr int unitLiveMax = 1'000'000;
constexpr int buildingLiveMax = 1'000'000'000;
constexpr int damageMax = 100'000;
constexpr int distanceMax = 100'000;
constexpr int sizeMax = 1024;
constexpr int spawnCountMax = 1000;
constexpr int developmentMax = 1'000'000'000;

template <typename Record> struct IntRule {
    const char* field;
    int Record::*member;
    int lo;
    int hi;
    bool zeroAllowed = true;
};

template <typename Record> struct NumRule {
    const char* field;
    Num Record::*member;
    Num lo;
    Num hi;
};

// In field order, so that the first faulty field of a record is the one named.
constexpr IntRule<UnitType> unitIntRules[] = {
    {"size", &UnitType::size, 1, sizeMax},
    {"maxLive", &UnitType::maxLive, 2, unitLiveMax},
    {"armor", &UnitType::armor, 0, unitLiveMax},
    {"directDamage", &UnitType::directDamage, 0, damageMax},
    {"areaDamage", &UnitType::areaDamage, 0, damageMax},
    {"areaDamageRadius", &UnitType::areaDamageRadius, 0, distanceMax},
    {"movementIterations", &UnitType::movementIterations, intMin, intMax, false},
    {"fightIterations", &UnitType::fightIterations, intMin, intMax, false},
    {"spawnIterations", &UnitType::spawnIterations, 0, intMax},
    {"spawnCount", &UnitType::spawnCount, 0, spawnCountMax},
};

const NumRule<UnitType> unitNumRules[] = {
    {"maxSpeed", &UnitType::maxSpeed, Num(0), Num(1000)},
    {"fightingDistance", &UnitType::fightingDistance, Num(0), Num(distanceMax)},
};

constexpr IntRule<BuildingType> buildingIntRules[] = {
    {"cost", &BuildingType::cost, 0, intMax},
    {"size", &BuildingType::size, 1, sizeMax},
    {"maxLive", &BuildingType::maxLive, 1, buildingLiveMax},
    {"armor", &BuildingType::armor, 0, buildingLiveMax},
    {"regen", &BuildingType::regen, 0, buildingLiveMax},
    {"spawnCount", &BuildingType::spawnCount, 0, spawnCountMax},
    {"maxDevelopment", &BuildingType::maxDevelopment, -developmentMax, developmentMax},
    {"activationCost", &BuildingType::activationCost, 0, intMax},
};

// The problem of a value outside lo .. hi, worded after the bound it passes
// (a lower bound of 0 reads "not negative", one of 1 "greater than 0").
std::string outOfRange(const std::string& value, bool belowLo, const std::string& lo,
                       const std::string& hi) {
    if (!belowLo) {
        return "must be at most " + hi + ", is " + value;
    }
    if (lo == "0") {
        return "must not be negative, is " + value;
    }
    if (lo == "1") {
        return "must be greater than 0, is " + value;
    }
    return "must be at least " + lo + ", is " + value;
}

std::string numText(Num n) {
    std::ostringstream text;
    text << std::setprecision(17) << static_cast<double>(n.data) / 1024.0;
    return text.str();
}

template <typename Record>
void checkRecord(const std::string& kind, const std::string& name, const Record& record,
                 std::span<const IntRule<Record>> intRules,
                 std::span<const NumRule<Record>> numRules) {
    for (const IntRule<Record>& rule : intRules) {
        const int value = record.*rule.member;
        if (!rule.zeroAllowed && value == 0) {
            reject(kind, name, rule.field, "must not be 0");
        }
        if (value < rule.lo || value > rule.hi) {
            reject(kind, name, rule.field,
                   outOfRange(std::to_string(value), value < rule.lo, std::to_string(rule.lo),
                              std::to_string(rule.hi)));
        }
    }
    for (const NumRule<Record>& rule : numRules) {
        const Num value = record.*rule.member;
        if (value < rule.lo || value > rule.hi) {
            reject(kind, name, rule.field,
                   outOfRange(numText(value), value < rule.lo, numText(rule.lo), numText(rule.hi)));
        }
    }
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
        checkRecord<UnitType>("unit", name, *type, unitIntRules, unitNumRules);
    }
    for (const auto& [name, type] : definitions.buildings) {
        checkRecord<BuildingType>("building", name, *type, buildingIntRules, {});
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
