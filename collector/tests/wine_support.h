#pragma once

#include <string>
#include <vector>

namespace collector::test {

// The cross build's programs folder (build/bin beside build/native).
extern const std::string kCrossBin;

// True when the program exists in the cross build and Wine is installed; then sets
// the environment for the cross build's Wine prefix, as scripts/wine-env.sh does.
bool WineReady(const std::string& program);

// What a crashing host left: the report's name (MarluneAppN), the client's dump
// and the report's JSON decoding; empty dump when the run left none.
struct CrashFiles {
  std::string name, dump, decoded, printed;
};

// Runs host (from the cross build, with the given programs and DLLs beside it and
// the demo's configuration) in a fresh folder under `cmd /c` until it ends, and
// takes the client's files out of the prefix.
CrashFiles RunCrashingHost(const std::string& work_dir, const std::string& host, const std::vector<std::string>& beside,
                           const std::string& arguments);

// Runs a shell command with no input and its output discarded (so that a wineserver
// it starts holds no pipe of the test runner).
int RunQuietly(const std::string& command);

}  // namespace collector::test
