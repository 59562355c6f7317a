// Exports one function that writes to address 0x10, inside this module's code.
#include <windows.h>

extern "C" __declspec(dllexport) void FaultHere() {
  volatile int* volatile target = reinterpret_cast<int*>(0x10);
  *target = 1;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
