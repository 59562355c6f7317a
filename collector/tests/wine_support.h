#pragma once

#include <string>

namespace collector::test {

// The cross build's programs folder (build/bin beside build/native).
extern const std::string kCrossBin;

// True when the program exists in the cross build and Wine is installed; then sets
// the environment for the cross build's Wine prefix, as scripts/wine-env.sh does.
bool WineReady(const std::string& program);

// Runs a shell command with no input and its output discarded (so that a wineserver
// it starts holds no pipe of the test runner).
int RunQuietly(const std::string& command);

}  // namespace collector::test
