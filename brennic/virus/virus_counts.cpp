/*
 * Folds detections and stored rows into a counts table through Count, which adds to the row Find
 * returns or appends a new row, so a merge fails only when Append cannot grow the table.
 */
#include "virus/virus_counts.h"

#include <climits>
#include <cstring>

namespace {

bool Count(VirusTable& table, const char* name, const char* md5, int32_t num) {
  size_t found = table.Find(name, md5);
  if (found != VirusTable::kNotFound) {
    table.SetNum(found, AddCounts(table[found].num, num));
    return true;
  }
  VirusEntry entry;
  std::memcpy(entry.name, name, sizeof(entry.name));
  std::memcpy(entry.md5, md5, sizeof(entry.md5));
  entry.num = num;
  return table.Append(entry);
}

}  // namespace

// Summed in 64 bits so the addition itself cannot overflow: INT32_MAX plus 1 gives 2147483648,
// which clamps back to INT32_MAX.
int32_t AddCounts(int32_t a, int32_t b) {
  int64_t sum = static_cast<int64_t>(a) + b;
  if (sum > INT32_MAX) return INT32_MAX;
  if (sum < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(sum);
}

size_t MergeRecords(VirusTable& table, const VirusRecord* records, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // Each record counts as 1; on the first one the table cannot take, i is how many were merged.
    if (!Count(table, records[i].name, records[i].md5, 1)) return i;
  }
  return count;
}

bool MergeEntry(VirusTable& table, const VirusEntry& row) { return Count(table, row.name, row.md5, row.num); }

bool MergeEntries(VirusTable& merged, const VirusTable& rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!MergeEntry(merged, rows[i])) return false;
  }
  return true;
}
