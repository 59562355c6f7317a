// Installing and removing the traps.
#include "traps/trap_set.h"

#include "traps/frontstop_registration.h"
#include "traps/module_ranges.h"
#include "traps/rescue_stack.h"
#include "traps/runtime_failures.h"
#include "traps/trap_gate.h"
#include "traps/traps.h"

AddContinueHandlerFn addContinueHandler = nullptr;
RemoveContinueHandlerFn removeContinueHandler = nullptr;

namespace {
// Whether UnhandledFilter was put in place and not yet taken out: the filter is one
// for the whole process.
bool filterInstalled = false;
}  // namespace

TrapSet::TrapSet() {
  if (HMODULE kernel = LoadLibraryW(L"kernel32.dll")) {
    addContinueHandler =
        reinterpret_cast<AddContinueHandlerFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "AddVectoredContinueHandler")));
    removeContinueHandler = reinterpret_cast<RemoveContinueHandlerFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "RemoveVectoredContinueHandler")));
    FreeLibrary(kernel);
  }
}

void TrapSet::Configure(const TrapSettings& settings, bool limitedMode) {
  if (registered_) return;
  settings_ = settings;
  stackOverflowOnly_ = settings.stackOverflowOnly || limitedMode;
}

void TrapSet::Install() {
  PrepareRescueStack();
  StartModuleRanges();
  OpenTrapGate();
  if (settings_.backstopTrapper && addContinueHandler != nullptr) {
    backstopHandle_ = addContinueHandler(1, BackstopHandler);
  }
  if (settings_.frontstopTrapper) RegisterFrontstop(&frontstopHandle_);
  if (settings_.unhandledTrapper) {
    previousFilter_ = SetUnhandledExceptionFilter(UnhandledFilter);
    filterInstalled = true;
  }
  // Limited mode reports stack overflows only.
  if (!stackOverflowOnly_) {
    InstallRuntimeFailureTraps(RuntimeFailureSwitches{settings_.invalidParameterTrapper, settings_.pureCallTrapper,
                                                      settings_.abortTrapper});
  }
  installed_ = true;
  registered_ = true;
}

// What was registered is taken out by its handle, not by the settings.
void TrapSet::Remove() {
  if (!installed_) return;
  registered_ = false;
  RemoveRuntimeFailureTraps();
  if (backstopHandle_ != nullptr && removeContinueHandler != nullptr) removeContinueHandler(backstopHandle_);
  backstopHandle_ = nullptr;
  UnregisterFrontstop(&frontstopHandle_);
  if (filterInstalled) {
    // A component that installed its own filter after ours keeps it.
    LPTOP_LEVEL_EXCEPTION_FILTER replaced = SetUnhandledExceptionFilter(previousFilter_);
    if (replaced != UnhandledFilter) SetUnhandledExceptionFilter(replaced);
    filterInstalled = false;
  }
  CloseTrapGate();
  StopModuleRanges();
  ReleaseRescueStack();
}

void TrapSet::SuspendFrontstop() { ::SuspendFrontstop(&frontstopHandle_); }
void TrapSet::ResumeFrontstop() { ::ResumeFrontstop(&frontstopHandle_); }

void TrapSet::ClearSystemRanges() {
  for (AddressRange& range : systemModuleRanges_) range = AddressRange{};
}
