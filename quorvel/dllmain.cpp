#include <windows.h>

// Nothing happens at load: the reporter is made by the first export called.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
