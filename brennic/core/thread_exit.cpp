// The one compiler-specific place of the library: the end of a worker thread, built
// by hand on the stack of a 32-bit x86 thread (stdcall: the callee pops its
// arguments). Other targets fall back to two calls, with the window described in
// the header.
#include "core/thread_exit.h"

#include <cstdint>

void SetEventAndExitThread(HANDLE event, DWORD exitCode) {
  uintptr_t setEvent = reinterpret_cast<uintptr_t>(&SetEvent);
  uintptr_t exitThread = reinterpret_cast<uintptr_t>(&ExitThread);
#if defined(__GNUC__) && defined(__i386__)
  __asm__ volatile(
      "pushl %1\n\t"  // ExitThread's argument: the exit code
      "pushl $0\n\t"  // ExitThread's return address: it never returns
      "pushl %0\n\t"  // SetEvent's argument
      "pushl %2\n\t"  // SetEvent's return address: ExitThread
      "jmp *%3\n\t"
      :
      : "r"(event), "r"(exitCode), "r"(exitThread), "r"(setEvent)
      : "memory");
  __builtin_unreachable();
#elif defined(_MSC_VER) && defined(_M_IX86)
  __asm {
    push exitCode
    push 0
    push event
    push exitThread
    jmp setEvent
  }
#else
  (void)setEvent;
  (void)exitThread;
  SetEvent(event);
  ExitThread(exitCode);
#endif
}
