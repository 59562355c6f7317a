/*
 * Formats, copies and appends wide text within fixed capacities, each result ending in a null; the
 * variadic entry points forward to one va_list formatter, and text of unknown length is measured
 * before it is formatted.
 */
#include "platform/format_text.h"

#include <cstdio>
#include <cwchar>
#include <vector>

int FormatTextV(wchar_t* buffer, size_t capacity, const wchar_t* format, va_list args) {
  if (buffer == nullptr || capacity == 0) return -1;
  buffer[0] = L'\0';
  if (format == nullptr) return -1;
  // With _TRUNCATE an overlong result is cut and -1 returned instead of calling the
  // invalid-parameter handler.
  int written = _vsnwprintf_s(buffer, capacity, _TRUNCATE, format, args);
  buffer[capacity - 1] = L'\0';
  return written;
}

int FormatText(wchar_t* buffer, size_t capacity, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int written = FormatTextV(buffer, capacity, format, args);
  va_end(args);
  return written;
}

std::wstring FormatWide(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  // The copy is used up by the measuring call, which leaves args unread for the real formatting
  // below.
  va_copy(measure, args);
  int length = _vscwprintf(format, measure);
  va_end(measure);
  std::wstring result;
  if (length > 0) {
    // Length plus one for the null: "ab%d" with 7 measures 3 and allocates 4.
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
    int written = _vsnwprintf_s(buffer.data(), buffer.size(), _TRUNCATE, format, args);
    if (written >= 0) result.assign(buffer.data(), static_cast<size_t>(written));
  }
  va_end(args);
  return result;
}

bool CopyText(wchar_t* buffer, size_t capacity, const wchar_t* source) {
  if (buffer == nullptr || capacity == 0) return false;
  buffer[0] = L'\0';
  if (source == nullptr) return true;
  size_t i = 0;
  // Example: capacity 3 and "abc" copy "ab", stop at i = 2 and return false because source[2] is
  // 'c'.
  for (; i + 1 < capacity && source[i] != L'\0'; ++i) buffer[i] = source[i];
  buffer[i] = L'\0';
  return source[i] == L'\0';
}

bool AppendText(wchar_t* buffer, size_t capacity, const wchar_t* source) {
  size_t used = BoundedLength(buffer, capacity);
  size_t add = source ? wcslen(source) : 0;
  if (used + add + 1 > capacity) return false;
  if (add) wmemcpy(buffer + used, source, add);
  buffer[used + add] = L'\0';
  return true;
}

size_t BoundedLength(const wchar_t* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n] != L'\0') ++n;
  return n;
}
