#pragma once

#include <string>

#include "settings.h"

namespace collector {

// Fills settings from argv; on a bad or missing option returns false and sets error.
bool ParseCommandLine(int argc, char** argv, Settings& settings, std::string& error);

std::string Usage();

}  // namespace collector
