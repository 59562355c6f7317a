/*
 * Keeps a sorted array of module address ranges and base names, filled from the modules already
 * loaded and then updated by the loader's load and unload notifications. One slim reader/writer
 * lock guards it: changes take it exclusively, while ModuleBaseNameAt only tries it shared and
 * binary-searches by address. A list that could not be started stays null with a count of 0, which
 * sends every search to GetAddressModuleName.
 */
#include "traps/module_ranges.h"

#include <psapi.h>

#include <cstdint>
#include <cwchar>

#include "platform/format_text.h"
#include "traps/module_name.h"

namespace {

// Longer base names are never searched for: a rule's module has at most 49
// characters (config/exception_rule.h), and such a module is left to the lookup.
constexpr size_t kNameCapacity = 64;
// The array never grows past this; a module loaded beyond it is not listed and its addresses go to
// the lookup.
constexpr size_t kMaxModules = 1024;

struct ModuleRange {
  uintptr_t low;
  uintptr_t high;
  wchar_t baseName[kNameCapacity];
};

struct UnicodeText {
  USHORT length;
  USHORT maximumLength;
  PWSTR buffer;
};
struct DllNotification {
  ULONG flags;
  const UnicodeText* fullName;
  const UnicodeText* baseName;
  void* base;
  ULONG size;
};
enum : ULONG { kDllLoaded = 1, kDllUnloaded = 2 };
using DllNotificationFn = VOID(CALLBACK*)(ULONG reason, const DllNotification* data, void* context);
using RegisterFn = LONG(NTAPI*)(ULONG flags, DllNotificationFn callback, void* context, void** cookie);
using UnregisterFn = LONG(NTAPI*)(void* cookie);

SRWLOCK rangesLock = SRWLOCK_INIT;
ModuleRange* ranges = nullptr;  // sorted by low; kMaxModules entries allocated
size_t rangeCount = 0;
void* notificationCookie = nullptr;
UnregisterFn unregisterNotification = nullptr;

// The base name as the lookup gives it: the file name without its last extension.
bool SetBaseName(ModuleRange& range, const wchar_t* fileName, size_t length) {
  const wchar_t* slash = nullptr;
  for (size_t i = 0; i < length; ++i) {
    if (fileName[i] == L'\\') slash = fileName + i;
  }
  const wchar_t* name = slash != nullptr ? slash + 1 : fileName;
  size_t nameLength = length - static_cast<size_t>(name - fileName);
  for (size_t i = nameLength; i > 0; --i) {
    if (name[i - 1] == L'.') {
      nameLength = i - 1;
      break;
    }
  }
  if (nameLength >= kNameCapacity) return false;
  wmemcpy(range.baseName, name, nameLength);
  range.baseName[nameLength] = L'\0';
  return true;
}

// Both under the exclusive lock.
void Insert(uintptr_t low, uintptr_t high, const wchar_t* fileName, size_t length) {
  // An empty or inverted range, a full array or a stopped list drops the module instead of failing
  // the caller.
  if (ranges == nullptr || rangeCount == kMaxModules || high <= low) return;
  ModuleRange range;
  range.low = low;
  range.high = high;
  if (!SetBaseName(range, fileName, length)) return;
  size_t at = 0;
  while (at < rangeCount && ranges[at].low < low) ++at;
  // A module at a base already listed replaces that entry, so one both notified and enumerated at
  // start appears once.
  if (at < rangeCount && ranges[at].low == low) {
    ranges[at] = range;
    return;
  }
  for (size_t i = rangeCount; i > at; --i) ranges[i] = ranges[i - 1];
  ranges[at] = range;
  ++rangeCount;
}

void Remove(uintptr_t low) {
  for (size_t at = 0; at < rangeCount; ++at) {
    if (ranges[at].low != low) continue;
    for (size_t i = at; i + 1 < rangeCount; ++i) ranges[i] = ranges[i + 1];
    --rangeCount;
    return;
  }
}

VOID CALLBACK OnDllNotification(ULONG reason, const DllNotification* data, void*) {
  if (data == nullptr) return;
  const uintptr_t low = reinterpret_cast<uintptr_t>(data->base);
  AcquireSRWLockExclusive(&rangesLock);
  if (reason == kDllLoaded && data->fullName != nullptr && data->fullName->buffer != nullptr) {
    // The name's length is in bytes and its buffer need not end in a terminator, so the length is
    // passed in characters.
    Insert(low, low + data->size, data->fullName->buffer, data->fullName->length / sizeof(wchar_t));
  } else if (reason == kDllUnloaded) {
    Remove(low);
  }
  ReleaseSRWLockExclusive(&rangesLock);
}

void AddLoadedModules() {
  HMODULE modules[kMaxModules];
  DWORD needed = 0;
  if (!EnumProcessModules(GetCurrentProcess(), modules, sizeof(modules), &needed)) return;
  const size_t count = needed / sizeof(HMODULE) < kMaxModules ? needed / sizeof(HMODULE) : kMaxModules;
  for (size_t i = 0; i < count; ++i) {
    MODULEINFO info;
    wchar_t path[MAX_PATH];
    if (!GetModuleInformation(GetCurrentProcess(), modules[i], &info, sizeof(info))) continue;
    const DWORD length = GetModuleFileNameW(modules[i], path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) continue;
    const uintptr_t low = reinterpret_cast<uintptr_t>(info.lpBaseOfDll);
    // The lock is taken per module, so a search that tries it between modules is not turned away
    // for the whole enumeration.
    AcquireSRWLockExclusive(&rangesLock);
    Insert(low, low + info.SizeOfImage, path, length);
    ReleaseSRWLockExclusive(&rangesLock);
  }
}

}  // namespace

void StartModuleRanges() {
  if (ranges != nullptr) return;
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto registerNotification =
      reinterpret_cast<RegisterFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrRegisterDllNotification")));
  unregisterNotification =
      reinterpret_cast<UnregisterFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrUnregisterDllNotification")));
  // Without notifications the list would go stale: every search takes the lookup.
  if (registerNotification == nullptr || unregisterNotification == nullptr) return;
  auto* list = static_cast<ModuleRange*>(HeapAlloc(GetProcessHeap(), 0, kMaxModules * sizeof(ModuleRange)));
  if (list == nullptr) return;
  AcquireSRWLockExclusive(&rangesLock);
  ranges = list;
  rangeCount = 0;
  ReleaseSRWLockExclusive(&rangesLock);
  // Registered first: a module loaded meanwhile is in the list either way.
  if (registerNotification(0, OnDllNotification, nullptr, &notificationCookie) < 0) {
    // The cookie is cleared so Stop does not unregister it, and Stop frees the empty list, leaving
    // every search on the lookup.
    notificationCookie = nullptr;
    StopModuleRanges();
    return;
  }
  AddLoadedModules();
}

void StopModuleRanges() {
  // The list is withdrawn under the lock before it is freed, so a search that takes the lock
  // afterwards finds a count of 0.
  if (notificationCookie != nullptr) unregisterNotification(notificationCookie);
  notificationCookie = nullptr;
  AcquireSRWLockExclusive(&rangesLock);
  ModuleRange* list = ranges;
  ranges = nullptr;
  rangeCount = 0;
  ReleaseSRWLockExclusive(&rangesLock);
  if (list != nullptr) HeapFree(GetProcessHeap(), 0, list);
}

wchar_t* ModuleBaseNameAt(const void* address, wchar_t* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0 || buffer[0] != L'\0') return buffer;
  const uintptr_t value = reinterpret_cast<uintptr_t>(address);
  bool found = false;
  if (TryAcquireSRWLockShared(&rangesLock)) {
    size_t low = 0;
    size_t high = rangeCount;
    // Finds the first entry whose end lies above the address. Example: entries [0x1000,0x2000) and
    // [0x5000,0x6000) with address 0x3000 stop at index 1, whose start 0x5000 lies above it, so
    // the lookup answers.
    while (low < high) {
      const size_t middle = (low + high) / 2;
      if (ranges[middle].high <= value) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    if (low < rangeCount && ranges[low].low <= value && value < ranges[low].high) {
      found = CopyText(buffer, capacity, ranges[low].baseName);
      // A copy that did not fit is cleared, because the lookup hands back a non-empty buffer
      // untouched.
      if (!found) buffer[0] = L'\0';
    }
    ReleaseSRWLockShared(&rangesLock);
  }
  return found ? buffer : GetAddressModuleName(address, buffer, capacity, true, nullptr);
}
