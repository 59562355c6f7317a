#pragma once
// The address ranges and base names of the process's modules, kept current as
// modules load and unload (the loader's DLL notifications), so that a rule naming
// a module costs the traps a search in memory instead of a memory query and a
// module-name lookup per exception.
//
// Who runs what: Start and Stop run with the traps' installation and removal; the
// loader's notifications update the list on the loading thread; the traps search
// it on any thread. A search never waits: while the list is being changed, and for
// an address that lies in no listed module, it answers through the lookup
// (GetAddressModuleName), so its answer is always that lookup's.
#include <windows.h>

#include <cstddef>

void StartModuleRanges();
void StopModuleRanges();

// GetAddressModuleName(address, buffer, capacity, true, nullptr), from the list when
// it can.
wchar_t* ModuleBaseNameAt(const void* address, wchar_t* buffer, size_t capacity);
