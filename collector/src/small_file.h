#pragma once

#include <cstddef>
#include <string>

namespace collector {

// A report's JSON decoding is read whole; one larger than this is not read at all.
constexpr size_t kMaxReportJson = 8u * 1024u * 1024u;

// The file's bytes, or "" when it is missing, unreadable or larger than max_bytes.
std::string ReadSmallFile(const std::string& path, size_t max_bytes);

}  // namespace collector
