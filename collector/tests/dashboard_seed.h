#pragma once

#include <string>

#include "storage.h"

namespace collector::test {

// Reports stored as processed (or not), for pages that need many groups, days long
// past or frames with function names (the test dump has no symbols). Each gives the
// report's id, 32 digits like the collector's own.
std::string SeedDone(Storage& storage, const std::string& signature, const std::string& received,
                     const std::string& product = "Inventory", const std::string& version = "1.0.0",
                     const std::string& details_json = "{}");
// Pending when failure is empty, else failed with it.
std::string SeedUnfinished(Storage& storage, const std::string& failure);

// Details as the processor keeps them, with symbols: the crashing thread 0 in
// report_demo_host.exe's ImportRecords (import.cpp:42) called from main, a second
// thread waiting in ntdll, and the registers.
std::string SymbolizedDetails();

// "YYYY-MM-DDT10:00:00.000Z" for the day `days` before today (UTC).
std::string DaysAgo(int days);

size_t Occurrences(const std::string& text, const std::string& part);

}  // namespace collector::test
