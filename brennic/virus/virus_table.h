#pragma once
// The counts table: rows in order of first appearance, exactly as the store file and
// the list file hold them, with an index beside them that finds the first row of a
// virus without scanning. Rows may repeat a virus (a store is loaded as it is); the
// index always leads to the first of them. Growth reports failure instead of
// throwing, and a failed growth leaves rows and index as they were.
#include <cstddef>
#include <cstdint>

#include "virus/record_array.h"
#include "virus/virus_entry.h"

class VirusTable {
 public:
  static constexpr size_t kNotFound = static_cast<size_t>(-1);

  VirusTable() = default;
  VirusTable(const VirusTable&) = delete;
  VirusTable& operator=(const VirusTable&) = delete;

  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  const VirusEntry* data() const { return rows_.data(); }
  const VirusEntry& operator[](size_t i) const { return rows_[i]; }

  // Only the count of a row may change in place: its name and digest are indexed.
  void SetNum(size_t i, int32_t num) { rows_[i].num = num; }

  // Room for `count` rows in all, index included: Appends up to that never fail.
  bool Reserve(size_t count);
  // Appends the row as it is, even when the virus already has one.
  bool Append(const VirusEntry& entry);
  // The position of the first row of that virus, or kNotFound.
  size_t Find(const char* name, const char* md5) const;

  void Clear();
  void Free();
  void Swap(VirusTable& other);

 private:
  bool IndexRoomFor(size_t rows);
  void IndexRow(size_t position);

  RecordArray<VirusEntry> rows_;
  // Open addressing over a power-of-two number of slots, at most half of them used;
  // a slot holds a row position + 1, 0 when empty.
  RecordArray<uint32_t> slots_;
};
