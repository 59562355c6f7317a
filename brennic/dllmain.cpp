// Brennic has no initialization call: loading prepares the error list and the virus
// counts, unloading stops their threads and writes what is still queued. A thread
// attach tells the queues which of their worker threads got through the loader. The library's static objects are destroyed
// after DLL_PROCESS_DETACH, the installation module first (see install_module.cpp).
#include <windows.h>

#include "errorlist/error_list.h"
#include "virus/virus_side.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    AttachErrorList(ErrorList());
    AttachVirusList();
  } else if (reason == DLL_THREAD_ATTACH) {
    ErrorList().queue.NoteThreadAttach();
    NoteVirusThreadAttach();
  } else if (reason == DLL_PROCESS_DETACH) {
    // A non-null reserved argument: the process is ending, not the library.
    Unload how = reserved != nullptr ? Unload::kByProcessExit : Unload::kByFreeLibrary;
    DetachErrorList(ErrorList(), how);
    DetachVirusList(how);
  }
  return TRUE;
}
