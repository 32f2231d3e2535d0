#pragma once
// Loader of the content file "data/definitions.sdl" into Definitions.
//
// Errors propagate as exceptions: the SDLang reader's errors (unreadable file,
// bad syntax, a missing section: "Can't find tag '...'"), and ContentError for
// a child of `units` or `buildings` with the wrong name ("Enforcement failed")
// and for content the game cannot run with (a record field that would make the
// simulation divide by zero, draw from an empty range or overflow, no building
// kind "Base1", an action-bar entry that names no building kind). The message
// of a rejected record names the record and the field; the ranges each field
// must keep, and why, are listed in loader.cpp.

#include "zarvo/data/definitions.hpp"
#include "zarvo/data/sdlang.hpp"

#include <stdexcept>
#include <string>

namespace zarvo::data {

class ContentError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Prints "Loading", reads the content file (by default the game's one, relative
// to the working directory), checks it and returns the filled value.
Definitions loadDefinitions(const std::string& path = "data/definitions.sdl");

// The reading steps of loadDefinitions on an already parsed document, without
// the checks of validateDefinitions.
Definitions readDefinitions(const sdlang::Tag& root);

// Fills (or creates) the record of that name from the `unit` tag's children.
void loadUnit(Definitions& definitions, const std::string& name, const sdlang::Tag& unitTag);

// Fills (or creates) the record of that name from the `building` tag's children.
void loadBuilding(Definitions& definitions, const std::string& name,
                  const sdlang::Tag& buildingTag);

// Replaces definitions.playerInfo with what the `playerInfo` tag holds.
void loadPlayerInfo(Definitions& definitions, const sdlang::Tag& piTag);

// Throws ContentError for content the game cannot run with (see above).
void validateDefinitions(const Definitions& definitions);

} // namespace zarvo::data
