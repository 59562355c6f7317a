#pragma once
#include <string>

// The configuration used as the example throughout: three rules, exclude first.
extern const char kExampleConfig[];

// A configuration with only the runtime element's children given in `runtime`.
std::string ConfigWithRuntime(const std::string& runtime);

// The same for tests whose hosts run the library: it also hands no report to a
// launcher. The launcher's pipe name is global to the Wine prefix, so a host left
// with the default would register with whichever launcher a test beside it serves.
std::string HostConfigWithRuntime(const std::string& runtime);
