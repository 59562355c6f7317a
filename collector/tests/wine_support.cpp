#include "wine_support.h"

#include <cstdlib>
#include <filesystem>

namespace collector::test {

const std::string kCrossBin = std::string(QUORVEL_CROSS_BUILD) + "/bin";

bool WineReady(const std::string& program) {
  if (!std::filesystem::exists(kCrossBin + "/" + program) || std::system("command -v wine >/dev/null") != 0)
    return false;
  setenv("WINEPREFIX", (std::string(QUORVEL_CROSS_BUILD) + "/wineprefix").c_str(), 1);
  setenv("WINEARCH", "win32", 1);
  setenv("WINEDEBUG", "-all", 1);
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
  unsetenv("DISPLAY");
  return true;
}

int RunQuietly(const std::string& command) { return std::system((command + " </dev/null >/dev/null 2>&1").c_str()); }

}  // namespace collector::test
