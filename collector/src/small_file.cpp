/*
 * Reads a whole file in binary, but only when seeking to its end shows at most max_bytes;
 * otherwise returns empty text.
 */
#include "small_file.h"

#include <fstream>
#include <sstream>

namespace collector {

std::string ReadSmallFile(const std::string& path, size_t max_bytes) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in && in.seekg(0, std::ios::end) && static_cast<size_t>(in.tellg()) <= max_bytes) {
    in.seekg(0);
    text << in.rdbuf();
  }
  return text.str();
}

}  // namespace collector
