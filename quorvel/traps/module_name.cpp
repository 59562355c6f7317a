/*
 * Names the module whose image holds an address, from a memory query and the loader's file name,
 * and writes into the caller's buffer only when both succeed.
 */
#include "traps/module_name.h"

#include <cwchar>

#include "platform/format_text.h"

wchar_t* GetAddressModuleName(const void* address, wchar_t* buffer, size_t capacity, bool baseNameOnly,
                              uint64_t* loadAddress) {
  // A buffer that already holds text comes back as it is, so callers clear its first character
  // first; each failure below also leaves it untouched and loadAddress unset.
  if (buffer == nullptr || capacity == 0 || buffer[0] != L'\0') return buffer;
  MEMORY_BASIC_INFORMATION region;
  if (VirtualQueryEx(GetCurrentProcess(), address, &region, sizeof(region)) == 0) return buffer;
  // Free memory answers with an allocation base of 0, and GetModuleFileNameW(0)
  // would then name the host executable.
  if (region.AllocationBase == nullptr || region.State != MEM_COMMIT || region.Type != MEM_IMAGE) return buffer;
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(static_cast<HMODULE>(region.AllocationBase), path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return buffer;
  if (loadAddress != nullptr) {
    *loadAddress = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(region.AllocationBase));
  }
  const wchar_t* result = path;
  // Cuts at the last dot, then keeps what follows the last backslash:
  // C:\Windows\System32\ntdll.dll gives ntdll.
  if (baseNameOnly) {
    if (wchar_t* dot = wcsrchr(path, L'.')) *dot = L'\0';
    if (const wchar_t* slash = wcsrchr(path, L'\\')) result = slash + 1;
  }
  CopyText(buffer, capacity, result);
  return buffer;
}
