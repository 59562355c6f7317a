// Initializes Quorvel, then calls into crash_module.dll with a bad address, so the
// access violation happens two frames deep inside the DLL. Prints the report's
// file name first, as report_demo_host does.
#include <windows.h>

#include <cstdio>

#include "crash_module.h"
#include "quorvel.h"

namespace {

__attribute__((noinline)) int ImportRecords(unsigned long table) {
  int filled = CrashModule_FillTable(table, 4);  // the call into the DLL
  printf("dll_crash_host: filled %d\n", filled);
  return filled;
}

}  // namespace

int wmain() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HRESULT hr = Quorvel_Initialize(0);
  printf("dll_crash_host: Quorvel_Initialize(0) returned 0x%08lX\n", static_cast<unsigned long>(hr));
  printf("dll_crash_host: report MarluneApp%lu.qvrp\n", GetCurrentProcessId());
  fflush(stdout);
  volatile unsigned long table = 0x10;  // read at run time: the compiler sees no constant
  ImportRecords(table);
  return 1;
}
