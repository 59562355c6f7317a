#pragma once

#include <string>
#include <vector>

#include "stackwalk_output.h"

namespace collector {

// Operating-system and C-runtime modules: a crash passes through them, it is not
// caused there in a way that separates one bug from another.
bool IsSystemModule(const std::string& module);

// The top `count` frames of the crashing thread that are in a known, non-system module,
// joined by " | "; each frame is module!function where symbols exist, else
// module+offset. Falls back to the top frames when every frame is a system frame.
std::string BuildSignature(const std::vector<Frame>& frames, size_t count);

}  // namespace collector
