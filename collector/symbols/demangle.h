#pragma once

#include <string>

namespace symbols {

// The source form of an Itanium-mangled C++ name; empty when name is not one.
std::string Demangle(const std::string& name);

}  // namespace symbols
