#include "virus/virus_table.h"

#include <cstring>

namespace {

// FNV-1a over the two fields up to their terminators (or their 64 bytes), the same
// extent that SameVirus compares.
uint32_t HashOf(const char* name, const char* md5) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < kVirusTextBytes && name[i] != 0; ++i) hash = (hash ^ static_cast<uint8_t>(name[i])) * 16777619u;
  hash = (hash ^ 0xFFu) * 16777619u;  // keeps ("ab", "") apart from ("a", "b")
  for (size_t i = 0; i < kVirusTextBytes && md5[i] != 0; ++i) hash = (hash ^ static_cast<uint8_t>(md5[i])) * 16777619u;
  return hash;
}

}  // namespace

size_t VirusTable::Find(const char* name, const char* md5) const {
  size_t slotCount = slots_.size();
  if (slotCount == 0) return kNotFound;
  size_t mask = slotCount - 1;
  for (size_t slot = HashOf(name, md5) & mask;; slot = (slot + 1) & mask) {
    uint32_t held = slots_[slot];
    if (held == 0) return kNotFound;
    const VirusEntry& row = rows_[held - 1];
    if (SameVirus(row.name, row.md5, name, md5)) return held - 1;
  }
}

// A row whose virus is already indexed stays out of the index: the earlier row is
// the one matching finds.
void VirusTable::IndexRow(size_t position) {
  size_t mask = slots_.size() - 1;
  const VirusEntry& entry = rows_[position];
  for (size_t slot = HashOf(entry.name, entry.md5) & mask;; slot = (slot + 1) & mask) {
    uint32_t held = slots_[slot];
    if (held == 0) {
      slots_[slot] = static_cast<uint32_t>(position + 1);
      return;
    }
    if (SameVirus(rows_[held - 1], entry)) return;
  }
}

// Rebuilt into new slots before anything changes, so a failed allocation leaves the
// old index whole.
bool VirusTable::IndexRoomFor(size_t rows) {
  if (rows > 0x7FFFFFFFu / 2) return false;
  if (rows * 2 <= slots_.size()) return true;
  size_t wanted = slots_.size() < 16 ? 16 : slots_.size();
  while (wanted < rows * 2) wanted *= 2;
  RecordArray<uint32_t> grown;
  if (!grown.Reserve(wanted)) return false;
  for (size_t i = 0; i < wanted; ++i) grown.Append(0);
  slots_.Swap(grown);
  for (size_t i = 0; i < rows_.size(); ++i) IndexRow(i);
  return true;
}

bool VirusTable::Reserve(size_t count) { return IndexRoomFor(count) && rows_.Reserve(count); }

bool VirusTable::Append(const VirusEntry& entry) {
  if (!IndexRoomFor(rows_.size() + 1) || !rows_.Append(entry)) return false;
  IndexRow(rows_.size() - 1);
  return true;
}

void VirusTable::Clear() {
  rows_.Clear();
  if (!slots_.empty()) std::memset(slots_.data(), 0, slots_.size() * sizeof(uint32_t));
}

void VirusTable::Free() {
  rows_.Free();
  slots_.Free();
}

void VirusTable::Swap(VirusTable& other) {
  rows_.Swap(other.rows_);
  slots_.Swap(other.slots_);
}
