/*
 * Tests the content loader that turns an SDLang definitions file into Definitions, which holds a
 * units section, a buildings section and a playerInfo record. The DefinitionsFile fixture writes
 * each document into a folder of its own for each test. It loads the document through
 * loadDefinitions, which prints a line, parses the file, fills name-keyed maps of owned records
 * and then checks them, raising ContentError for content that cannot be played. unitFrom and
 * buildingFrom instead call loadUnit and loadBuilding on a parsed block, so field reading is
 * tested without the checks. References between kinds are compared by record address, and a
 * referenced name gets a record whether or not it is ever defined.
 */
#include "zarvo/data/loader.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace sdl = zarvo::data::sdlang;
using zarvo::Num;
using zarvo::data::BuildingType;
using zarvo::data::ContentError;
using zarvo::data::Definitions;
using zarvo::data::UnitType;

namespace {

// The smallest content the game can run with, for documents that only care
// about one section.
const char* const minimalBuildings = "buildings {\n  building \"Base1\"\n}\n";
// An empty playerInfo block is enough to load: every playerInfo field then reads as zero or empty.
const char* const emptyPlayerInfo = "playerInfo {\n}\n";

// Writes documents into a private temporary folder.
class DefinitionsFile : public ::testing::Test {
  protected:
    // The folder name joins the process id and the current test's name, so test processes running
    // side by side, and tests within one process, never write into the same folder.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("zorquil_loader_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    // remove_all deletes the folder and everything the test wrote into it, whether the test passed
    // or failed.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string write(const std::string& text) {
        // Every call writes the same file name, so a second write in one test replaces the first
        // document.
        std::filesystem::path path = dir_ / "definitions.sdl";
        // Binary mode keeps the bytes exactly as given, so the line endings, and the line and
        // column numbers in parse errors, match the test string.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // Goes through the file on disk, so the whole path runs: the "Loading" line, parseFile, the
    // section lookups, record filling and the content checks.
    Definitions load(const std::string& text) { return zarvo::data::loadDefinitions(write(text)); }

    // The message of the ContentError that loading the text raises.
    std::string contentError(const std::string& text) {
        // Only ContentError is caught: parse errors and missing-section errors propagate and fail
        // the test. The marker string "(no error)" is what a clean load returns, and the tests
        // compare against it.
        try {
            load(text);
        } catch (const ContentError& e) {
            return e.what();
        }
        return "(no error)";
    }

    std::filesystem::path dir_;
};

// The record loadUnit makes from a block of field tags.
UnitType unitFrom(const std::string& block) {
    // The parsed block is a document root, so its top-level tags act as the fields of unit "U".
    // at() throws if loadUnit made no record, and the record is copied out so it outlives d.
    Definitions d;
    zarvo::data::loadUnit(d, "U", sdl::parseSource(block));
    return *d.units.at("U");
}

// Same as unitFrom for a building named "B"; no content checks run, so fields may hold any value.
BuildingType buildingFrom(const std::string& block) {
    Definitions d;
    zarvo::data::loadBuilding(d, "B", sdl::parseSource(block));
    return *d.buildings.at("B");
}

} // namespace

// Every field tag lands in its own field: all values differ, so a name mixed
// up between two fields shows.
TEST_F(DefinitionsFile, EveryFieldIsReadFromItsTag) {
    // Every field gets a distinct value, so a swapped tag shows. spawnType names Grunt itself and
    // developTo names Base1 itself. destroyTo names the undefined Ruin, which is why buildings
    // ends up with two records.
    Definitions d = load(R"(
units {
  unit "Grunt" {
    graphicName "bot"
    graphicType 1
    size 7
    maxLive 900
    armor 3
    maxSpeed 2.5
    fightingDistance 20
    directDamage 11
    areaDamage 12
    areaDamageRadius 13
    movementIterations 14
    fightIterations 15
    spawnType "Grunt"
    spawnIterations 16
    spawnCount 17
  }
}
buildings {
  building "Base1" {
    graphicName "base"
    graphicType 2
    buttonName "button_base"
    cost 101
    income 102
    size 48
    maxLive 103
    armor 104
    regen 105
    startStun 106
    spawnCount 107
    spawnType "Grunt"
    showSpawn 0
    maxDevelopment 108
    activationCost 109
    overtakable true
    destroyTo "Ruin"
    developTo "Base1"
  }
}
playerInfo {
  actionBar {
    "Base1"
  }
  baseIncome 5
  startResources 300
}
)");
    ASSERT_EQ(d.units.size(), 1u);
    const UnitType& u = *d.units.at("Grunt");
    EXPECT_EQ(u.graphicName, "bot");
    EXPECT_EQ(u.graphicType, 1);
    EXPECT_EQ(u.size, 7);
    EXPECT_EQ(u.maxLive, 900);
    EXPECT_EQ(u.armor, 3);
    // The file's 2.5 must give the same fixed-point raw value as Num::fromDouble(2.5), and the int
    // 20 must become Num(20).
    EXPECT_EQ(u.maxSpeed, Num::fromDouble(2.5));
    EXPECT_EQ(u.fightingDistance, Num(20));
    EXPECT_EQ(u.directDamage, 11);
    EXPECT_EQ(u.areaDamage, 12);
    EXPECT_EQ(u.areaDamageRadius, 13);
    EXPECT_EQ(u.movementIterations, 14);
    EXPECT_EQ(u.fightIterations, 15);
    // A unit that spawns its own kind points at its own record, not at a copy.
    EXPECT_EQ(u.spawnType, &u);
    EXPECT_EQ(u.spawnIterations, 16);
    EXPECT_EQ(u.spawnCount, 17);

    // Two records, because the destroyTo reference made one for Ruin.
    ASSERT_EQ(d.buildings.size(), 2u);
    const BuildingType& b = *d.buildings.at("Base1");
    EXPECT_EQ(b.graphicName, "base");
    EXPECT_EQ(b.graphicType, 2);
    EXPECT_EQ(b.buttonName, "button_base");
    EXPECT_EQ(b.cost, 101);
    EXPECT_EQ(b.income, 102);
    EXPECT_EQ(b.size, 48);
    EXPECT_EQ(b.maxLive, 103);
    EXPECT_EQ(b.armor, 104);
    EXPECT_EQ(b.regen, 105);
    EXPECT_EQ(b.startStun, 106);
    EXPECT_EQ(b.spawnCount, 107);
    EXPECT_EQ(b.spawnType, &u);
    EXPECT_EQ(b.showSpawn, 0);
    EXPECT_EQ(b.maxDevelopment, 108);
    EXPECT_EQ(b.activationCost, 109);
    EXPECT_TRUE(b.overtakable);
    // The maps own their records, so .get() gives the plain address the reference holds.
    EXPECT_EQ(b.destroyTo, d.buildings.at("Ruin").get());
    EXPECT_EQ(b.developTo, &b);

    EXPECT_EQ(d.playerInfo.actionBar, std::vector<std::string>{"Base1"});
    EXPECT_EQ(d.playerInfo.baseIncome, 5);
    EXPECT_EQ(d.playerInfo.startResources, 300);
}

TEST_F(DefinitionsFile, PrintsLoadingBeforeReading) {
    ::testing::internal::CaptureStdout();
    load(std::string("units {\n}\n") + minimalBuildings + emptyPlayerInfo);
    // GetCapturedStdout also ends the capture. On success the loader prints exactly this one line
    // and nothing more.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Loading\n");

    // The line comes first even when the file cannot be read.
    ::testing::internal::CaptureStdout();
    // A missing file raises the reader's sdl::Error, not ContentError, and "Loading" has already
    // been printed by then.
    EXPECT_THROW(zarvo::data::loadDefinitions((dir_ / "missing.sdl").string()), sdl::Error);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Loading\n");
}

TEST_F(DefinitionsFile, EmptySectionsGiveEmptyContent) {
    // Empty units and playerInfo blocks still load. Only Base1 is required, and its presence is
    // checked.
    Definitions d = load(std::string("units {\n}\n") + minimalBuildings + emptyPlayerInfo);
    EXPECT_TRUE(d.units.empty());
    EXPECT_EQ(d.buildings.size(), 1u);
    EXPECT_TRUE(d.playerInfo.actionBar.empty());
    // playerInfo numbers have no defaults of their own: without tags they are 0.
    EXPECT_EQ(d.playerInfo.baseIncome, 0);
    EXPECT_EQ(d.playerInfo.startResources, 0);
}

// Records without field tags keep the defaults; the sections may come in any
// order and other top-level tags are ignored.
TEST_F(DefinitionsFile, MissingFieldsKeepTheDefaults) {
    // Here playerInfo comes first and units last, and the unknown top-level tag 'other 1' sits
    // between them; loading still succeeds.
    Definitions d = load(std::string(emptyPlayerInfo) + minimalBuildings +
                         "other 1\nunits {\n  unit \"U\"\n}\n");
    const UnitType& u = *d.units.at("U");
    // A default-constructed UnitType supplies the expected size, so the test follows whatever the
    // type declares.
    UnitType dflt;
    EXPECT_EQ(u.graphicName, "");
    EXPECT_EQ(u.size, dflt.size);
    // These are the values a new record carries. loadUnit leaves a field untouched only when no
    // tag names it.
    EXPECT_EQ(u.maxLive, 10000);
    EXPECT_EQ(u.maxSpeed, Num(4));
    EXPECT_EQ(u.fightingDistance, Num(16));
    EXPECT_EQ(u.movementIterations, 20);
    EXPECT_EQ(u.fightIterations, 200);
    EXPECT_EQ(u.spawnType, nullptr);
    EXPECT_EQ(u.spawnIterations, 1);
    EXPECT_EQ(u.spawnCount, 0);
    // Building defaults differ from unit defaults: for example, maxLive is 100000 here against
    // 10000 for a unit.
    const BuildingType& b = *d.buildings.at("Base1");
    EXPECT_EQ(b.buttonName, "button_factory");
    EXPECT_EQ(b.size, 32);
    EXPECT_EQ(b.maxLive, 100000);
    EXPECT_EQ(b.regen, 20);
    EXPECT_EQ(b.startStun, 40);
    EXPECT_EQ(b.spawnCount, 3);
    EXPECT_EQ(b.showSpawn, 1);
    EXPECT_EQ(b.maxDevelopment, -1);
    EXPECT_FALSE(b.overtakable);
    EXPECT_EQ(b.destroyTo, nullptr);
    EXPECT_EQ(b.developTo, nullptr);
}

// A field takes only a value of exactly its type; anything else sets 0, false
// or empty, never the default. A Num field takes a double first, then an int.
TEST(DefinitionsLoader, FieldValuesMustHaveTheExactType) {
    // An int field reads the first value that is exactly int32. In "size \"a\" 4" the string is
    // skipped and 4 is read. 9L (int64), 9.0 (double), 9F, 9BD, a bool, a date, or a tag holding
    // only an attribute give 0, not the default.
    struct IntCase {
        const char* block;
        int size;
    } intCases[] = {
        {"size 9", 9},   {"size \"9\"", 0},      {"size 9.0", 0},
        {"size 9L", 0},  {"size 9F", 0},         {"size 9BD", 0},
        {"size", 0},     {"size true", 0},       {"size \"a\" 4", 4},
        {"size x=9", 0}, {"size 2024/01/01", 0},
    };
    for (const IntCase& c : intCases) {
        SCOPED_TRACE(c.block);
        EXPECT_EQ(unitFrom(c.block).size, c.size);
    }

    // A Num raw value is the number times 1024: 3 gives 3072, 2.5 gives 2560, and 1.01 gives 1034
    // from 1034.24. A double anywhere among the values wins over an int, so "3 2.5" gives 2560.
    // Float, long and string values never count.
    struct NumCase {
        const char* block;
        int64_t raw;
    } numCases[] = {
        {"maxSpeed 3", 3 * 1024}, {"maxSpeed 3 2.5", 2560},  {"maxSpeed 2.5 3", 2560},
        {"maxSpeed 1.01", 1034},  {"maxSpeed -1.01", -1034}, {"maxSpeed 2.5F", 0},
        {"maxSpeed 3L", 0},       {"maxSpeed \"4\"", 0},     {"maxSpeed", 0},
        {"maxSpeed 2.5D", 2560},
    };
    for (const NumCase& c : numCases) {
        SCOPED_TRACE(c.block);
        EXPECT_EQ(unitFrom(c.block).maxSpeed.data, c.raw);
    }

    // Backtick raw strings are strings, but a character literal, null or a number is not, so those
    // leave the field empty. The first string value wins, even when it follows a number.
    struct TextCase {
        const char* block;
        const char* name;
    } textCases[] = {
        {"graphicName \"a\"", "a"}, {"graphicName 5", ""},    {"graphicName `raw`", "raw"},
        {"graphicName 'c'", ""},    {"graphicName null", ""}, {"graphicName 1 \"b\"", "b"},
    };
    for (const TextCase& c : textCases) {
        SCOPED_TRACE(c.block);
        EXPECT_EQ(unitFrom(c.block).graphicName, c.name);
    }
    // The building's buttonName follows the same rule: a number empties it rather than keeping
    // "button_factory".
    EXPECT_EQ(buildingFrom("buttonName 3").buttonName, "");

    // 'on' is a bool literal just like true. The integer 1 and the string "true" are not bools and
    // give false; a later bool after a 0 is still found.
    struct BoolCase {
        const char* block;
        bool overtakable;
    } boolCases[] = {
        {"overtakable true", true},      {"overtakable on", true},     {"overtakable 1", false},
        {"overtakable \"true\"", false}, {"overtakable false", false}, {"overtakable 0 true", true},
    };
    for (const BoolCase& c : boolCases) {
        SCOPED_TRACE(c.block);
        EXPECT_EQ(buildingFrom(c.block).overtakable, c.overtakable);
    }
}

TEST(DefinitionsLoader, TheLastOfSeveralFieldTagsCounts) {
    // The last size tag gives 8. The last maxSpeed tag decides on its own: its string value gives
    // 0, not the earlier 1.5.
    UnitType u = unitFrom("size 4\nsize 8\nmaxSpeed 1.5\nmaxSpeed \"x\"\n");
    EXPECT_EQ(u.size, 8);
    EXPECT_EQ(u.maxSpeed, Num(0));
}

// Namespaced tags and attributes are never read.
TEST(DefinitionsLoader, NamespacedFieldsAndAttributesAreIgnored) {
    // x:size and x:armor are skipped. 'maxLive maxLive=5' is a maxLive tag whose only content is
    // an attribute, so the field reads 0: not 5, and not the default 10000.
    UnitType u = unitFrom("size 8\nx:size 9\nmaxLive maxLive=5\nx:armor 4\n");
    EXPECT_EQ(u.size, 8);
    EXPECT_EQ(u.maxLive, 0);
    EXPECT_EQ(u.armor, 0);
}

// A reference to a kind defined further down is the record that definition
// fills; a name never defined gets a record with every default.
TEST_F(DefinitionsFile, ForwardAndDanglingReferences) {
    // Spawner names Late before Late is defined. The record is created on the first reference and
    // filled in place later, so the pointer sees size 9. Orphan names a unit that is never
    // defined, and NoName gives a number where a name belongs.
    Definitions d = load(R"(
units {
  unit "Spawner" {
    spawnType "Late"
  }
  unit "Orphan" {
    spawnType "Nowhere"
  }
  unit "NoName" {
    spawnType 5
  }
  unit "Late" {
    size 9
    maxSpeed 6
  }
}
buildings {
  building "Base1" {
    destroyTo "Ruin"
    developTo "Tower"
    spawnType "Late"
  }
  building "Tower" {
    cost 50
  }
}
playerInfo {
}
)");
    const UnitType* late = d.units.at("Late").get();
    ASSERT_EQ(d.units.at("Spawner")->spawnType, late);
    EXPECT_EQ(late->size, 9);
    EXPECT_EQ(late->maxSpeed, Num(6));

    // The never-defined Nowhere keeps every unit default, such as size 6 and maxLive 10000.
    const UnitType* nowhere = d.units.at("Orphan")->spawnType;
    ASSERT_NE(nowhere, nullptr);
    EXPECT_EQ(nowhere, d.units.at("Nowhere").get());
    EXPECT_EQ(nowhere->size, 6);
    EXPECT_EQ(nowhere->maxLive, 10000);

    // A reference tag without a string value refers to the kind with the empty name.
    EXPECT_EQ(d.units.at("NoName")->spawnType, d.units.at("").get());

    const BuildingType& base = *d.buildings.at("Base1");
    EXPECT_EQ(base.spawnType, late);
    EXPECT_EQ(base.developTo, d.buildings.at("Tower").get());
    EXPECT_EQ(base.developTo->cost, 50);
    // Ruin is never defined either, so it is a building carrying the building defaults.
    ASSERT_NE(base.destroyTo, nullptr);
    EXPECT_EQ(base.destroyTo->size, 32);
    EXPECT_EQ(base.destroyTo->buttonName, "button_factory");
    // Unit and building names are separate.
    EXPECT_EQ(d.buildings.count("Late"), 0u);
}

TEST_F(DefinitionsFile, NameDefinedTwiceIsOneRecordUpdatedInPlace) {
    // The second Base1 block updates the existing record instead of resetting it: size becomes 50,
    // while cost keeps the 10 from the first block.
    Definitions d = load(R"(
units {
  unit {
    size 3
  }
}
buildings {
  building "Base1" {
    cost 10
    size 40
  }
  building "Base1" {
    size 50
  }
}
playerInfo {
}
)");
    const BuildingType& base = *d.buildings.at("Base1");
    EXPECT_EQ(base.cost, 10);
    EXPECT_EQ(base.size, 50);
    // A unit tag without a string value defines the kind with the empty name.
    ASSERT_EQ(d.units.count(""), 1u);
    // The empty name is an ordinary key, reachable like any other.
    EXPECT_EQ(d.units.at("")->size, 3);
}

TEST_F(DefinitionsFile, SectionsReadFromTheirLastOccurrence) {
    // Only the last units section and the last playerInfo section are read. First is gone, and
    // baseIncome is 0 because the earlier playerInfo block is ignored entirely.
    Definitions d = load(std::string("units {\n  unit \"First\"\n}\n") + minimalBuildings +
                         "playerInfo {\n  baseIncome 1\n}\nunits {\n  unit \"Second\"\n}\n"
                         "playerInfo {\n  startResources 7\n}\n");
    EXPECT_EQ(d.units.count("First"), 0u);
    EXPECT_EQ(d.units.count("Second"), 1u);
    EXPECT_EQ(d.playerInfo.baseIncome, 0);
    EXPECT_EQ(d.playerInfo.startResources, 7);
}

TEST_F(DefinitionsFile, PlayerInfoActionBarAndNumbers) {
    // A building named "" is defined, so the valueless entry passes the check that every entry
    // names a building. In the last actionBar a semicolon ends a tag, so '"Base1"; "Lab"' gives
    // two entries, and duplicates are kept.
    Definitions d = load(std::string("units {\n}\n") +
                         "buildings {\n  building \"Base1\"\n  building \"Lab\"\n"
                         "  building \"\"\n}\n"
                         "playerInfo {\n"
                         "  actionBar {\n"
                         "    \"Lab\"\n"
                         "    entry \"Base1\" 3\n"
                         "    x:skipped \"Nope\"\n"
                         "    5 \"Lab\"\n"
                         "    empty\n"
                         "  }\n"
                         "  actionBar {\n    \"Ignored\"\n  }\n"
                         "  actionBar {\n    \"Base1\"\n    \"Lab\"\n    \"Lab\"\n"
                         "    \"Base1\"; \"Lab\"\n    nothing 1\n  }\n"
                         "  baseIncome 2.5\n"
                         "  startResources 1000\n"
                         "}\n");
    // The last actionBar counts; a child without a string value gives "".
    EXPECT_EQ(d.playerInfo.actionBar,
              (std::vector<std::string>{"Base1", "Lab", "Lab", "Base1", "Lab", ""}));
    // 2.5 is a double, so the int field baseIncome reads 0.
    EXPECT_EQ(d.playerInfo.baseIncome, 0);
    EXPECT_EQ(d.playerInfo.startResources, 1000);
}

TEST(DefinitionsLoader, ActionBarChildrenGiveTheirFirstString) {
    Definitions d;
    // Each entry is the first string value of a default-namespace child, whatever the child is
    // named. 'b 1 "B"' gives B, x:c is skipped, and the valueless d gives "".
    zarvo::data::loadPlayerInfo(d, sdl::parseSource("actionBar {\n  \"A\"\n  b 1 \"B\"\n"
                                                    "  x:c \"C\"\n  d\n}\nbaseIncome 4\n"));
    EXPECT_EQ(d.playerInfo.actionBar, (std::vector<std::string>{"A", "B", ""}));
    EXPECT_EQ(d.playerInfo.baseIncome, 4);

    // Each call starts over from a zero record.
    zarvo::data::loadPlayerInfo(d, sdl::parseSource("startResources 9\n"));
    // Nothing from the first call survives: the action bar and baseIncome are cleared, not merged.
    EXPECT_TRUE(d.playerInfo.actionBar.empty());
    EXPECT_EQ(d.playerInfo.baseIncome, 0);
    EXPECT_EQ(d.playerInfo.startResources, 9);
}

// An empty document reports units, so units is looked up first. x:units does not count, because
// the lookup only sees the default namespace.
TEST_F(DefinitionsFile, MissingSectionIsNamed) {
    struct Case {
        std::string doc;
        const char* message;
    } cases[] = {
        {std::string(minimalBuildings) + emptyPlayerInfo, "Can't find tag 'units'"},
        {std::string("units {\n}\n") + emptyPlayerInfo, "Can't find tag 'buildings'"},
        {std::string("units {\n}\n") + minimalBuildings, "Can't find tag 'playerInfo'"},
        {std::string("x:units {\n}\n") + minimalBuildings + emptyPlayerInfo,
         "Can't find tag 'units'"},
        {"", "Can't find tag 'units'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        try {
            load(c.doc);
            ADD_FAILURE() << "no error";
        } catch (const sdl::TagNotFound& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// Children of the sections must be named exactly unit and building; children
// in another namespace are skipped.
TEST_F(DefinitionsFile, SectionChildrenAreEnforced) {
    // Each failing case has one wrongly named child: Building, Unit, a nested units, an anonymous
    // tag (which the reader names content) or Buildings. The last case shows that namespaced
    // children, whatever their name, are skipped without error.
    struct Case {
        std::string units;
        std::string buildings;
        bool fails;
    } cases[] = {
        {"  unit \"U\"\n", "  Building \"Base1\"\n", true},
        {"  Unit \"U\"\n", "", true},
        {"  unit \"U\"\n  units\n", "", true},
        {"  \"U\"\n", "", true},
        {"", "  building \"Base1\"\n  building\n  Buildings\n", true},
        {"  x:unit \"U\"\n  other:whatever 1\n", "  x:building \"B\"\n  y:Thing\n", false},
    };
    for (const Case& c : cases) {
        std::string doc = "units {\n" + c.units + "}\nbuildings {\n  building \"Base1\"\n" +
                          c.buildings + "}\n" + emptyPlayerInfo;
        SCOPED_TRACE(doc);
        // Every such failure gives the same message, with no record or field named.
        EXPECT_EQ(contentError(doc), c.fails ? "Enforcement failed" : "(no error)");
    }
    // x:unit and x:building make no records: units stays empty and Base1 is the only building.
    Definitions d = load("units {\n  x:unit \"U\"\n}\nbuildings {\n  building \"Base1\"\n"
                         "  x:building \"B\"\n}\n" +
                         std::string(emptyPlayerInfo));
    EXPECT_TRUE(d.units.empty());
    EXPECT_EQ(d.buildings.size(), 1u);
}

TEST_F(DefinitionsFile, SyntaxErrorsNameTheFile) {
    // The unit block is never closed. After four newline-ended lines, end of file is at 5:1, and
    // the message begins with the full path that loadDefinitions was given.
    std::string path = write("units {\n  unit \"U\" {\n    size 4\n}\n");
    try {
        zarvo::data::loadDefinitions(path);
        FAIL() << "no error";
    } catch (const sdl::ParseError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(path + ":5:1: expected '}'", 0), 0u) << e.what();
    }
}

// Content the simulation would divide by zero with, draw from an empty range
// with, or overflow with, is refused at load time with the record and field
// named; the ends of every accepted range load.
TEST_F(DefinitionsFile, UnplayableContentIsRejected) {
    // A value of the wrong type reads 0 first, so 'size "big"' and 'fightIterations 2.5' fail as
    // 0. A Num prints as raw/1024: the lowest raw value, -2^63, shows as -9007199254740992, and
    // 100000.0009765625 is exactly one raw step (1/1024) over 100000. actionBar entries count from
    // 0 and match names case by case, so 'base1' fails.
    struct Case {
        const char* unit;     // fields of unit "U"
        const char* building; // fields of building "Base1"
        const char* bar;      // action-bar entries
        const char* message;  // empty: loads
    } cases[] = {
        {"movementIterations 0", "", "", "unit 'U': movementIterations must not be 0"},
        {"fightIterations 0", "", "", "unit 'U': fightIterations must not be 0"},
        {"fightIterations 2.5", "", "", "unit 'U': fightIterations must not be 0"},
        {"maxLive 1", "", "", "unit 'U': maxLive must be at least 2, is 1"},
        {"maxLive -5", "", "", "unit 'U': maxLive must be at least 2, is -5"},
        {"size 0", "", "", "unit 'U': size must be greater than 0, is 0"},
        {"size -3", "", "", "unit 'U': size must be greater than 0, is -3"},
        {"size \"big\"", "", "", "unit 'U': size must be greater than 0, is 0"},
        {"spawnCount -1", "", "", "unit 'U': spawnCount must not be negative, is -1"},
        {"", "size 0", "", "building 'Base1': size must be greater than 0, is 0"},
        {"", "size -32", "", "building 'Base1': size must be greater than 0, is -32"},
        {"", "spawnCount -2", "", "building 'Base1': spawnCount must not be negative, is -2"},
        {"", "", "\"Base1\"\n\"Lab\"", "playerInfo: actionBar entry 1 names no building: 'Lab'"},
        {"", "", "\"base1\"", "playerInfo: actionBar entry 0 names no building: 'base1'"},
        {"", "", "empty", "playerInfo: actionBar entry 0 names no building: ''"},
        // Values beyond what the simulation's arithmetic holds.
        {"size 1025", "", "", "unit 'U': size must be at most 1024, is 1025"},
        {"maxLive 1000001", "", "", "unit 'U': maxLive must be at most 1000000, is 1000001"},
        {"armor -1", "", "", "unit 'U': armor must not be negative, is -1"},
        {"armor 1000001", "", "", "unit 'U': armor must be at most 1000000, is 1000001"},
        {"directDamage -1", "", "", "unit 'U': directDamage must not be negative, is -1"},
        {"directDamage 100001", "", "", "unit 'U': directDamage must be at most 100000, is 100001"},
        {"areaDamage -1", "", "", "unit 'U': areaDamage must not be negative, is -1"},
        {"areaDamage 2147483647", "", "",
         "unit 'U': areaDamage must be at most 100000, is 2147483647"},
        {"areaDamageRadius -1", "", "", "unit 'U': areaDamageRadius must not be negative, is -1"},
        {"areaDamageRadius 100001", "", "",
         "unit 'U': areaDamageRadius must be at most 100000, is 100001"},
        {"maxSpeed -0.5", "", "", "unit 'U': maxSpeed must not be negative, is -0.5"},
        {"maxSpeed 1000.5", "", "", "unit 'U': maxSpeed must be at most 1000, is 1000.5"},
        // Too large for a Num: it holds the lowest raw value.
        {"maxSpeed 99999999999999999999.0", "", "",
         "unit 'U': maxSpeed must not be negative, is -9007199254740992"},
        {"fightingDistance -1", "", "", "unit 'U': fightingDistance must not be negative, is -1"},
        {"fightingDistance 100000.0009765625", "", "",
         "unit 'U': fightingDistance must be at most 100000, is 100000.0009765625"},
        {"spawnIterations -2147483648", "", "",
         "unit 'U': spawnIterations must not be negative, is -2147483648"},
        {"spawnCount 1001", "", "", "unit 'U': spawnCount must be at most 1000, is 1001"},
        {"", "size 1025", "", "building 'Base1': size must be at most 1024, is 1025"},
        {"", "maxLive 0", "", "building 'Base1': maxLive must be greater than 0, is 0"},
        {"", "maxLive -2147483648", "",
         "building 'Base1': maxLive must be greater than 0, is -2147483648"},
        {"", "maxLive 1000000001", "",
         "building 'Base1': maxLive must be at most 1000000000, is 1000000001"},
        {"", "armor -1", "", "building 'Base1': armor must not be negative, is -1"},
        {"", "armor 1000000001", "",
         "building 'Base1': armor must be at most 1000000000, is 1000000001"},
        {"", "regen -1", "", "building 'Base1': regen must not be negative, is -1"},
        {"", "regen 2147483647", "",
         "building 'Base1': regen must be at most 1000000000, is 2147483647"},
        {"", "cost -1", "", "building 'Base1': cost must not be negative, is -1"},
        {"", "activationCost -1", "",
         "building 'Base1': activationCost must not be negative, is -1"},
        {"", "spawnCount 1001", "", "building 'Base1': spawnCount must be at most 1000, is 1001"},
        {"", "maxDevelopment -2147483647", "",
         "building 'Base1': maxDevelopment must be at least -1000000000, is -2147483647"},
        {"", "maxDevelopment 1000000001", "",
         "building 'Base1': maxDevelopment must be at most 1000000000, is 1000000001"},
        // The edges that still run.
        {"maxLive 2\nmovementIterations -1\nfightIterations 1\nsize 1\nspawnCount 0", "size 1",
         "\"Base1\"\n\"Base1\"", ""},
        {"armor 0\ndirectDamage 0\nareaDamage 0\nareaDamageRadius 0\nmaxSpeed 0\n"
         "fightingDistance 0\nspawnIterations 0\nmovementIterations -2147483648\n"
         "fightIterations -2147483648\ngraphicType -2147483648",
         "maxLive 1\narmor 0\nregen 0\ncost 0\nactivationCost 0\nspawnCount 0\n"
         "maxDevelopment -1000000000\nincome -2147483648\nstartStun -2147483648\n"
         "showSpawn -2147483648\ngraphicType -2147483648",
         "", ""},
        {"size 1024\nmaxLive 1000000\narmor 1000000\ndirectDamage 100000\nareaDamage 100000\n"
         "areaDamageRadius 100000\nmaxSpeed 1000\nfightingDistance 100000.0\n"
         "spawnIterations 2147483647\nspawnCount 1000\nmovementIterations 2147483647\n"
         "fightIterations 2147483647",
         "size 1024\nmaxLive 1000000000\narmor 1000000000\nregen 1000000000\n"
         "cost 2147483647\nactivationCost 2147483647\nspawnCount 1000\n"
         "maxDevelopment 1000000000\nincome 2147483647\nstartStun 2147483647",
         "", ""},
    };
    for (const Case& c : cases) {
        // Each case's fields are wrapped in the U, Base1 and actionBar blocks. The newlines around
        // them keep a case with no fields a valid document.
        std::string doc = std::string("units {\n  unit \"U\" {\n") + c.unit +
                          "\n  }\n}\nbuildings {\n  building \"Base1\" {\n" + c.building +
                          "\n  }\n}\nplayerInfo {\n  actionBar {\n" + c.bar + "\n  }\n}\n";
        SCOPED_TRACE(doc);
        std::string error = contentError(doc);
        // An empty message marks a document that must load. Every other case expects the "Invalid
        // content: " prefix before its message.
        if (*c.message == '\0') {
            EXPECT_EQ(error, "(no error)");
        } else {
            EXPECT_EQ(error, std::string("Invalid content: ") + c.message);
        }
    }
}

// The checks cover every record in the maps, including records that exist only because something
// referenced them.
TEST_F(DefinitionsFile, ReferencedButUndefinedRecordsAreChecked) {
    // A dangling reference makes a record with the defaults, which are playable.
    EXPECT_EQ(contentError("units {\n  unit \"U\" {\n    spawnType \"Ghost\"\n  }\n}\n"
                           "buildings {\n  building \"Base1\" {\n    destroyTo \"Gone\"\n  }\n}\n" +
                           std::string(emptyPlayerInfo)),
              "(no error)");
    // A forward-referenced record is checked with the values its definition gives.
    EXPECT_EQ(contentError("units {\n  unit \"U\" {\n    spawnType \"Late\"\n  }\n"
                           "  unit \"Late\" {\n    fightIterations 0\n  }\n}\n" +
                           std::string(minimalBuildings) + emptyPlayerInfo),
              "Invalid content: unit 'Late': fightIterations must not be 0");
}

TEST_F(DefinitionsFile, MissingBase1IsRejected) {
    // Base1 must exist among buildings. A unit named Base1 does not count, and an empty buildings
    // section gets the same message.
    EXPECT_EQ(contentError("units {\n}\nbuildings {\n  building \"Base2\"\n}\n" +
                           std::string(emptyPlayerInfo)),
              "Invalid content: buildings: no building 'Base1', the kind every match starts with");
    // A unit named Base1 is no building.
    EXPECT_EQ(contentError("units {\n  unit \"Base1\"\n}\nbuildings {\n}\n" +
                           std::string(emptyPlayerInfo)),
              "Invalid content: buildings: no building 'Base1', the kind every match starts with");
}

// Copies share the records, so references stay valid in every copy.
TEST_F(DefinitionsFile, CopiesShareTheRecords) {
    // copy outlives d. Both hold the same record addresses, so the references inside copy still
    // point at live records after d is gone.
    Definitions copy;
    {
        Definitions d = load("units {\n  unit \"U\"\n}\nbuildings {\n  building \"Base1\" {\n"
                             "    spawnType \"U\"\n  }\n}\n" +
                             std::string(emptyPlayerInfo));
        copy = d;
        EXPECT_EQ(copy.buildings.at("Base1").get(), d.buildings.at("Base1").get());
    }
    EXPECT_EQ(copy.buildings.at("Base1")->spawnType, copy.units.at("U").get());
    // 6 is the unit default size, read through the building's reference in the copy.
    EXPECT_EQ(copy.buildings.at("Base1")->spawnType->size, 6);
}

// The game's own content file, when the build has laid it out, loads and passes
// the checks.
TEST(DefinitionsLoader, GameContentFileLoads) {
    // ZORQUIL_RUN_DIR has to come from the build. The test is skipped, not failed, when the file
    // is not there.
    std::filesystem::path path = std::filesystem::path(ZORQUIL_RUN_DIR) / "data/definitions.sdl";
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << "no " << path;
    }
    Definitions d = zarvo::data::loadDefinitions(path.string());
    EXPECT_EQ(d.buildings.count("Base1"), 1u);
    EXPECT_FALSE(d.playerInfo.actionBar.empty());
}
