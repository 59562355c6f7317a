// quorvel-symbols MODULE.dll|exe > MODULE.sym
// Writes the stack walker's text symbol file of a 32-bit PE built with DWARF (MinGW).
#include <cstdio>
#include <iostream>

#include "symbol_file.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: quorvel-symbols MODULE.dll|exe > MODULE.sym\n");
    return 2;
  }
  std::ios::sync_with_stdio(false);
  std::string error;
  if (!symbols::WriteSymbolFile(argv[1], std::cout, error)) {
    std::cout.flush();
    std::fprintf(stderr, "quorvel-symbols: %s\n", error.c_str());
    return 1;
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}
