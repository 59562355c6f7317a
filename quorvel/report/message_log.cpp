// The message log: a ring of variable-length entries in the report file, chained by
// file offsets so that a reader needs nothing but the file. Offsets below are
// relative to the log area unless they are stored in the file.
//
//   entry:  entryLength (2n + 20) | nextOffset | timestamp (FILETIME, UTC) | text, null
//   end:    0 | 0                 (follows the newest entry)
//
// An entry takes its place plus 20 bytes (its end record and spare), so the newest
// entry never runs into the oldest one and the end record never overwrites a live
// entry. An entry that no longer fits before the end of the area goes to its start;
// the tail it leaves counts as used until the oldest entries have moved past it.
#include "report/message_log.h"

#include <cwchar>

#include "platform/format_text.h"

namespace {

constexpr uint32_t kEndRecordSize = 8;
constexpr uint32_t kSpare = 20;  // end record plus 12 bytes, beyond the entry itself

}  // namespace

HRESULT MessageLog::Format(wchar_t (&text)[kTextCapacity], const wchar_t* format, va_list args, uint32_t* length) {
  const int formatted = FormatTextV(text, kTextCapacity, format, args);
  const uint32_t n = formatted >= 0 ? static_cast<uint32_t>(formatted)
                                    : static_cast<uint32_t>(BoundedLength(text, kTextCapacity));
  if (formatted < 0 && n < kTextCapacity - 1) return E_INVALIDARG;
  *length = n;
  return S_OK;
}

void MessageLog::Attach(uint32_t offset, uint32_t size) {
  offset_ = offset;
  size_ = size;
  oldest_ = 0;
  newest_ = 0;
}

void MessageLog::Reset() { Attach(0, 65536); }

HRESULT MessageLog::Append(ReportFile* view, const wchar_t* text, uint32_t n) {
  const uint32_t entryLength = 2 * n + kLogEntryHeadSize + 4;
  const uint32_t need = entryLength + kSpare;
  const uint32_t L = offset_;
  const uint32_t S = size_;
  // Whether an entry fits depends on its size alone: one that fits an empty log is
  // always taken, dropping every older entry if it must.
  if (need > S) return S_FALSE;

  uint8_t* const base = reinterpret_cast<uint8_t*>(view);
  auto headAt = [&](uint32_t areaOffset) { return reinterpret_cast<LogEntryHead*>(base + L + areaOffset); };

  // Other processes can write into the named mapping: a chain that leads outside
  // the area, or around in circles, is dropped rather than followed.
  // The sum is taken in 64 bits: a wild length must not wrap back into the area.
  const uint64_t newestEnd = newest_ < S ? uint64_t{newest_} + headAt(newest_)->entryLength : S;
  uint32_t P = static_cast<uint32_t>(newestEnd);
  if (newestEnd > S - kEndRecordSize || oldest_ >= S) {
    oldest_ = newest_ = P = 0;
  }
  const bool wrap = S - P < need;
  const uint32_t reserve = wrap ? (S - P) + need : need;
  const uint32_t X = wrap ? 0 : P;

  for (uint32_t dropped = 0;; ++dropped) {
    const uint32_t freeBytes = oldest_ > P ? oldest_ - P : oldest_ - P + S;
    if (freeBytes >= reserve) break;
    const LogEntryHead* oldest = headAt(oldest_);
    const uint32_t next = oldest->nextOffset - L;
    if (oldest->entryLength == 0 || next > S - kLogEntryHeadSize || dropped > S / kSpare) {
      oldest_ = X;
      break;
    }
    oldest_ = next;
    if (oldest_ == P) {
      oldest_ = X;
      break;
    }
  }
  view->logOldestOffset = L + oldest_;

  headAt(newest_)->nextOffset = L + X;
  newest_ = X;
  LogEntryHead* entry = headAt(X);
  entry->entryLength = entryLength;
  entry->nextOffset = L + X + entryLength;
  const uint64_t stamp = clock_.Now();
  entry->timestampLow = static_cast<uint32_t>(stamp);
  entry->timestampHigh = static_cast<uint32_t>(stamp >> 32);
  wmemcpy(reinterpret_cast<wchar_t*>(entry + 1), text, n + 1);

  LogEntryHead* end = headAt(X + entryLength);
  end->entryLength = 0;
  end->nextOffset = 0;
  return S_OK;
}
