#pragma once

#include <string>

namespace collector {

// One line to stderr, time-stamped; whole lines even from many threads.
void LogLine(const std::string& text);

// Tests turn the log off to keep their output readable.
void SetLogging(bool on);

}  // namespace collector
