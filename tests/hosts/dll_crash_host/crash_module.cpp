// A small DLL with a function that faults when handed a bad address: frame 0 of
// the dll_crash_host's crash.
#define CRASH_MODULE_BUILD
#include "crash_module.h"

#include <cstdint>

namespace {

__attribute__((noinline)) int StoreDoubled(volatile int* table, int count) {
  int sum = 0;
  for (int i = 0; i < count; ++i) {
    table[i] = 2 * i;  // the faulting write
    sum += table[i];
  }
  return sum;
}

}  // namespace

CRASH_MODULE_API int CrashModule_FillTable(unsigned long target, int count) {
  volatile int local[8] = {};
  return StoreDoubled(reinterpret_cast<volatile int*>(static_cast<uintptr_t>(target)), count) + local[count & 7];
}
