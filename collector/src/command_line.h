#pragma once

#include <string>

#include "settings.h"

namespace collector {

// Fills settings from argv; on a bad or missing option returns false and sets error.
bool ParseCommandLine(int argc, char** argv, Settings& settings, std::string& error);

std::string Usage();
// What --help prints: what the program does, every switch, the exit codes.
std::string Help();
bool WantsHelp(int argc, char** argv);

}  // namespace collector
