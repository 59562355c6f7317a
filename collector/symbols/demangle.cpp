/*
 * Runs the C++ runtime's demangler. The buffer it allocates is freed by the unique_ptr, and any
 * nonzero status gives an empty string.
 */
#include "demangle.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace symbols {

std::string Demangle(const std::string& name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                    &std::free);
  return status == 0 && text ? std::string(text.get()) : std::string();
}

}  // namespace symbols
