/*
 * Sets up the environment for running the cross build's Windows programs under Wine and runs them
 * through the shell. WineReady checks that the program and the wine command exist, then points
 * Wine at the cross build's prefix. RunCrashingHost reads WINEPREFIX to find the report folder, so
 * WineReady must have succeeded in this process before it is called. RunQuietly gives commands no
 * input and discards their output.
 */
#include "wine_support.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <regex>
#include <unistd.h>

#include "test_support.h"

namespace collector::test {

const std::string kCrossBin = std::string(QUORVEL_CROSS_BUILD) + "/bin";

bool WineReady(const std::string& program) {
  if (!std::filesystem::exists(kCrossBin + "/" + program) || std::system("command -v wine >/dev/null") != 0)
    return false;
  // Overwrite set to 1 replaces any prefix the caller's shell had, so every later wine call from
  // this process uses the cross build's prefix and architecture.
  setenv("WINEPREFIX", (std::string(QUORVEL_CROSS_BUILD) + "/wineprefix").c_str(), 1);
  setenv("WINEARCH", "win32", 1);
  setenv("WINEDEBUG", "-all", 1);
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
  unsetenv("DISPLAY");
  return true;
}

CrashFiles RunCrashingHost(const std::string& work_dir, const std::string& host, const std::vector<std::string>& beside,
                           const std::string& arguments) {
  namespace fs = std::filesystem;
  for (const auto& file : beside) fs::copy_file(kCrossBin + "/" + file, work_dir + "/" + file);
  fs::copy_file(kCrossBin + "/" + host, work_dir + "/" + host);
  fs::copy_file(std::string(QUORVEL_SOURCE) + "/demo/QuorvelConfig.xml", work_dir + "/QuorvelConfig.xml");
  RunQuietly("wine cmd /c mkdir '%LOCALAPPDATA%\\Marlune\\Quorvel'");
  std::string out = work_dir + "/out.txt";
  std::system(("cd " + work_dir + " && wine cmd /c " + host + " " + arguments + " </dev/null >" + out + " 2>/dev/null")
                  .c_str());
  CrashFiles files;
  files.printed = ReadFile(out);
  std::smatch m;
  // Without a "report MarluneAppN.qvrp" line in the host's output, only printed is filled and
  // name, dump and decoded stay empty.
  if (!std::regex_search(files.printed, m, std::regex("report (MarluneApp\\d+)\\.qvrp"))) return files;
  files.name = m[1];
  const char* user = getpwuid(getuid())->pw_name;  // Wine names the profile after the account
  std::string folder = std::string(getenv("WINEPREFIX")) + "/drive_c/users/" + user +
                       "/AppData/Local/Marlune/Quorvel/" + files.name;
  files.dump = ReadFile(folder + ".dmp");
  files.decoded = ReadFile(folder + ".json");
  for (const char* ext : {".dmp", ".json", ".txt", ".qvrp"}) fs::remove(folder + ext);
  return files;
}

int RunQuietly(const std::string& command) { return std::system((command + " </dev/null >/dev/null 2>&1").c_str()); }

}  // namespace collector::test
