#pragma once
#include <string>

namespace delivery {

// 128 random bits as "0f8b1c2d-....-....-....-............": a report's guid, made
// once and kept with it, and the multipart boundary.
std::string NewGuid();

}  // namespace delivery
