/*
 * Turns a report's raw bytes into a DecodedReport. DecodeReport copies the fixed head and fails
 * only on a short buffer or an unknown format version. It clamps the end to the bytes actually
 * present. The message log between the header and the file list is walked as a chain of entries
 * linked by offsets, and the file list after it is read as fixed-size records. Each walk stops at
 * its first inconsistency and records it in problems instead of failing.
 */
#include "report_decoder.h"

#include <cstring>

namespace report_reader {
namespace {

uint32_t U32(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value = 0;
  // memcpy reads the value whatever the offset's alignment.
  memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

// Text of `chars` characters at most, starting at a byte offset known to be in range.
std::wstring TextAt(const std::vector<uint8_t>& bytes, size_t offset, size_t chars) {
  std::wstring text;
  for (size_t i = 0; i < chars; ++i) {
    // Characters are UTF-16 code units stored low byte first.
    wchar_t c = static_cast<wchar_t>(bytes[offset + 2 * i] | (bytes[offset + 2 * i + 1] << 8));
    if (c == L'\0') break;
    text.push_back(c);
  }
  return text;
}

// Follows the chain from logOldestOffset to the end record inside [start, end).
void DecodeLog(const std::vector<uint8_t>& bytes, uint32_t start, uint32_t end, DecodedReport* out) {
  if (start == end) return;  // a log of size 0
  uint32_t offset = out->head.logOldestOffset;
  // Each entry takes at least kLogEntryHeadSize bytes, so a longer chain must loop. For example, a
  // 100-byte area with a head size of 16 allows 100 / 16 + 1 = 7 steps.
  const size_t maxSteps = (end - start) / kLogEntryHeadSize + 1;
  for (size_t step = 0; step <= maxSteps; ++step) {
    // An offset equal to end passes the first two tests but fails the third, because the length
    // and next-offset words need 8 bytes.
    if (offset < start || offset > end || end - offset < 8) {
      out->problems.push_back(L"message log chain leaves the log area at offset " + std::to_wstring(offset));
      return;
    }
    const uint32_t length = U32(bytes, offset);
    if (length == 0) return;  // the end record
    // The length counts the head plus the text, must leave at least 4 bytes beyond the head, and
    // must fit in what remains of the area.
    if (length < kLogEntryHeadSize + 4 || length > end - offset) {
      out->problems.push_back(L"message log entry at offset " + std::to_wstring(offset) + L" has a bad length");
      return;
    }
    LogLine line;
    line.offset = offset;
    // Two 32-bit halves, low half first, form the 64-bit time.
    line.time = U32(bytes, offset + 8) | (static_cast<uint64_t>(U32(bytes, offset + 12)) << 32);
    // The character count is the bytes after the head halved; TextAt stops earlier at a null.
    line.text = TextAt(bytes, offset + kLogEntryHeadSize, (length - kLogEntryHeadSize) / 2);
    out->log.push_back(line);
    // The entry's second word links to the next entry, which is range-checked at the top of the
    // next step.
    offset = U32(bytes, offset + 4);
  }
  out->problems.push_back(L"message log chain does not end");
}

void DecodeFileList(const std::vector<uint8_t>& bytes, uint32_t listOffset, uint32_t end, DecodedReport* out) {
  const uint32_t capacity = (end - listOffset) / kFileEntrySize;
  uint32_t count = out->head.fileCount;
  if (count > capacity) {
    out->problems.push_back(L"file count " + std::to_wstring(count) + L" exceeds the list's room for " +
                            std::to_wstring(capacity));
    // Only as many entries are read as fit whole between the list offset and end.
    count = capacity;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = listOffset + static_cast<size_t>(i) * kFileEntrySize;
    ListedFile file;
    file.value1 = U32(bytes, at);
    file.value2 = U32(bytes, at + 4);
    file.path = TextAt(bytes, at + 8, 260);
    out->files.push_back(file);
  }
}

}  // namespace

std::wstring FieldText(const wchar_t* field, size_t capacity) {
  size_t n = 0;
  while (n < capacity && field[n] != L'\0') ++n;
  return std::wstring(field, n);
}

const wchar_t* KindName(uint32_t kind) {
  static const wchar_t* const names[] = {L"deadlock", L"crash", L"managed exception",
                                         L"process ended", L"user abort", L"install failure"};
  return kind < 6 ? names[kind] : L"unknown";
}

bool DecodeReport(const std::vector<uint8_t>& bytes, DecodedReport* out, std::wstring* error) {
  *out = DecodedReport();
  if (bytes.size() < sizeof(ReportFile)) {
    *error = L"only " + std::to_wstring(bytes.size()) + L" bytes: not a report file";
    return false;
  }
  memcpy(&out->head, bytes.data(), sizeof(ReportFile));
  const ReportFile& head = out->head;
  // A layout this reader does not know cannot be read at its offsets at all.
  if (head.formatVersion != kReportFormatVersion) {
    *error = L"unknown format version " + std::to_wstring(head.formatVersion) + L" (this reader knows " +
             std::to_wstring(kReportFormatVersion) + L")";
    return false;
  }
  uint32_t end = head.totalSize;
  if (end > bytes.size()) {
    out->problems.push_back(L"file is shorter than its total size " + std::to_wstring(end));
    // From here on, offsets are checked against the bytes present, not against the declared size.
    end = static_cast<uint32_t>(bytes.size());
  }
  if (head.fileListOffset < kReportHeaderSize || head.fileListOffset > end) {
    out->problems.push_back(L"file list offset " + std::to_wstring(head.fileListOffset) + L" lies outside the file");
    // Still true, because the head was read; problems says why nothing further was.
    return true;
  }
  DecodeLog(bytes, kReportHeaderSize, head.fileListOffset, out);
  DecodeFileList(bytes, head.fileListOffset, end, out);
  return true;
}

}  // namespace report_reader
