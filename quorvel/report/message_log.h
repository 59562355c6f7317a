#pragma once
// The message log part of the reporter: a ring of variable-length entries in the
// report file's log area (message_log.cpp has the format).
//  Owns: where the oldest and the newest entry lie, the log's clock, and the area it
//    was given (offset and size in the file).
//  Threads: Format runs on the calling thread without any lock; Attach, Append and
//    Reset run under reporterLock (the reporter takes it).
#include <windows.h>

#include <cstdarg>
#include <cstdint>

#include "report/log_clock.h"
#include "quorvel/report_format.h"

class MessageLog {
 public:
  static constexpr size_t kTextCapacity = 2048;

  // Formats one entry's text. A longer text is cut to 2047 characters; a format
  // that cannot be expanded gives E_INVALIDARG (what was produced up to the fault
  // would be misleading). Else S_OK with the length in *length.
  static HRESULT Format(wchar_t (&text)[kTextCapacity], const wchar_t* format, va_list args, uint32_t* length);

  // A new file's log area: empty.
  void Attach(uint32_t offset, uint32_t size);
  // Stores text (length characters, null-terminated) as the newest entry, dropping
  // the oldest ones as needed. S_FALSE when it would not fit an empty log.
  HRESULT Append(ReportFile* view, const wchar_t* text, uint32_t length);
  // Back to the freshly constructed area (Close); the clock goes on.
  void Reset();

  uint32_t Offset() const { return offset_; }
  uint32_t Size() const { return size_; }

 private:
  uint32_t offset_ = 0;
  uint32_t size_ = 65536;
  uint32_t oldest_ = 0;
  uint32_t newest_ = 0;
  LogClock clock_;
};
