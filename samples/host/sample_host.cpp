// A product's program with both libraries linked in. It prints the libraries'
// version, initializes the crash reporter and leaves a log line; with "crash" it
// then writes to address 0x10, a fault nothing of the program handles: Quorvel
// writes the report (MarluneApp<process id>.qvrp in %LOCALAPPDATA%\Marlune\Quorvel),
// starts QuorvelClient.exe on it and ends the program with exit code 0.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>

#include "brennic.h"
#include "quorvel.h"

int wmain(int argc, wchar_t** argv) {
  const bool crash = argc > 1 && wcscmp(argv[1], L"crash") == 0;
  printf("sample_host: Quorvel %s, Brennic %s\n", QUORVEL_VERSION_STRING, BRENNIC_VERSION_STRING);

  // Brennic records nothing here; the call shows that its import library resolves.
  DealWithList(0, 0);

  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HRESULT hr = Quorvel_Initialize(0);
  printf("sample_host: Quorvel_Initialize(0) returned 0x%08lX\n", static_cast<unsigned long>(hr));
  printf("sample_host: report MarluneApp%lu.qvrp\n", GetCurrentProcessId());
  fflush(stdout);
  Quorvel_AddText(L"sample host about to %s", crash ? L"crash" : L"end");
  if (crash) {
    volatile uintptr_t address = 0x10;  // read at run time: the compiler sees no constant
    *reinterpret_cast<volatile int*>(address) = 1;
    printf("sample_host: the fault did not end the program\n");
    return 1;
  }
  Quorvel_Shutdown();
  return 0;
}
