#pragma once

#include <string>

namespace collector {

// 32 hex digits from the system's random source: unique across collector instances
// without coordination.
std::string NewId();

// UTC, millisecond resolution, sortable as text: 2026-12-13T01:02:03.456Z
std::string NowText();

}  // namespace collector
