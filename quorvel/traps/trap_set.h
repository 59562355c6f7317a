#pragma once
// The traps' part of the reporter.
//  Owns: the trap settings it was given (TrapSettings) and the limited-mode decision
//    (stack overflows only), the registrations of the installed traps (frontstop,
//    backstop, unhandled filter, C-runtime failure handlers) and the address ranges
//    of the system modules the frontstop treats as system code.
//  Threads: Configure, Install, Remove and the range loading run on the thread that
//    initializes or closes the reporter (Close and the hand-off's end hold
//    reporterLock); the traps read the settings and the ranges on any thread, inside
//    the trap gate (trap_gate.h), which Remove closes before anything changes.
//    Configure is refused while the traps are installed, so the rules a trap reads
//    never change under it.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "config/settings.h"

using AddContinueHandlerFn = PVOID(WINAPI*)(ULONG, PVECTORED_EXCEPTION_HANDLER);
using RemoveContinueHandlerFn = ULONG(WINAPI*)(PVOID);
// Continue handlers are looked up rather than imported: older systems lack them.
// Looked up when the first reporter is constructed.
extern AddContinueHandlerFn addContinueHandler;
extern RemoveContinueHandlerFn removeContinueHandler;

// One half-open address range [low, high).
struct AddressRange {
  uint32_t low;
  uint32_t high;
};
enum SystemModule : int { kRangeRpcrt4 = 0, kRangeNtdll = 1, kRangeMsvcrt = 2, kRangeCrtMalloc = 3, kSystemModuleCount = 4 };

class TrapSet {
 public:
  TrapSet();
  TrapSet(const TrapSet&) = delete;
  TrapSet& operator=(const TrapSet&) = delete;

  // The settings the traps work with, from a configuration just read. limitedMode:
  // the host asked for the limited mode, in which only stack overflows are reported.
  // Ignored while the traps are installed.
  void Configure(const TrapSettings& settings, bool limitedMode);
  bool StackOverflowOnly() const { return stackOverflowOnly_; }
  const std::vector<ExceptionRule>& Rules() const { return settings_.rules; }

  // The last step of the full initialization, and the first of every way the report
  // file is closed. Remove takes out what Install registered, by its handles.
  void Install();
  void Remove();
  bool Installed() const { return installed_; }
  PVOID FrontstopHandle() const { return frontstopHandle_; }
  PVOID BackstopHandle() const { return backstopHandle_; }
  LPTOP_LEVEL_EXCEPTION_FILTER PreviousFilter() const { return previousFilter_; }

  // A thread entered its first trap bypass, or left its last (bypass.cpp).
  void SuspendFrontstop();
  void ResumeFrontstop();

  // The system modules' ranges (system_module_ranges.cpp); FALSE when the module
  // list cannot be read.
  BOOL LoadSystemModuleRanges();
  const AddressRange& SystemRange(SystemModule module) const { return systemModuleRanges_[module]; }
  void SetSystemRange(SystemModule module, AddressRange range) { systemModuleRanges_[module] = range; }
  void ClearSystemRanges();

 private:
  TrapSettings settings_;
  bool stackOverflowOnly_ = false;
  bool installed_ = false;   // stays set once installed: removal is repeatable
  bool registered_ = false;  // between Install and Remove
  PVOID frontstopHandle_ = nullptr;
  PVOID backstopHandle_ = nullptr;
  LPTOP_LEVEL_EXCEPTION_FILTER previousFilter_ = nullptr;
  AddressRange systemModuleRanges_[kSystemModuleCount] = {};
};
