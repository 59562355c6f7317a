/*
 * Formats and parses the vir lines of the virus-list file. On the way out, each 64-byte field is
 * cut at its terminator, widened from ANSI and escaped so the attribute stays well-formed, while
 * entities already in it are kept. On the way in, the three quoted values are cut out in order,
 * the count is parsed strictly, and each text is narrowed to its field without splitting an
 * entity.
 */
#include "virus/list_line.h"

#include <climits>
#include <cstring>

#include "platform/format_text.h"
#include "platform/text_encoding.h"

namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsHex(wchar_t c) { return IsDigit(c) || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }

bool IsXmlChar(unsigned long c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Length of the well-formed entity reference at text[at] ("&...;"), or 0.
size_t EntityLength(const std::wstring& text, size_t at) {
  static const wchar_t* const kNamed[] = {L"&amp;", L"&lt;", L"&gt;", L"&quot;", L"&apos;"};
  for (const wchar_t* named : kNamed) {
    size_t length = std::wcslen(named);
    if (text.compare(at, length, named) == 0) return length;
  }
  if (text.compare(at, 2, L"&#") != 0) return 0;
  size_t i = at + 2;
  // Only a lower-case x marks a hex reference, so "&#X41;" fails here and its "&" becomes "&amp;".
  bool hex = i < text.size() && text[i] == L'x';
  if (hex) ++i;
  size_t start = i;
  unsigned long value = 0;
  // At most 8 digits keep the value below 16^8 and within an unsigned long; a longer run stops
  // before its ";" and is rejected.
  while (i < text.size() && (hex ? IsHex(text[i]) : IsDigit(text[i])) && i - start < 8) {
    wchar_t c = text[i++];
    unsigned long digit = IsDigit(c) ? c - L'0' : (c | 0x20) - L'a' + 10;
    value = value * (hex ? 16 : 10) + digit;
  }
  if (i == start || i >= text.size() || text[i] != L';' || !IsXmlChar(value)) return 0;
  return i + 1 - at;
}

std::wstring MakeAttributeSafe(const std::wstring& text) {
  std::wstring safe;
  for (size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    // A high surrogate followed by a low one is kept as a pair; either half on its own fails
    // IsXmlChar below and is dropped.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      safe += c;
      safe += text[++i];
    } else if (c == L'&') {
      size_t entity = EntityLength(text, i);
      if (entity == 0) {
        safe += L"&amp;";
      } else {
        safe.append(text, i, entity);
        // Skips the rest of a kept entity: for "&lt;", i moves 3 places to its ";", and the loop's
        // ++i then moves past it.
        i += entity - 1;
      }
    } else if (c == L'<') {
      safe += L"&lt;";
    } else if (c == L'>') {
      safe += L"&gt;";
    } else if (c == L'"') {
      safe += L"&quot;";
    } else if (c >= 0x20 && IsXmlChar(c)) {
      safe += c;  // controls (line ends included: one entry, one line) are dropped
    }
  }
  return safe;
}

// The bytes between `open` and the next double quote, moving `at` past that quote.
bool TakeValue(const std::string& line, size_t& at, const char* open, std::string& value) {
  size_t length = std::strlen(open);
  if (line.compare(at, length, open) != 0) return false;
  size_t end = line.find('"', at + length);
  if (end == std::string::npos) return false;
  value = line.substr(at + length, end - at - length);
  at = end + 1;
  // A "<" inside a value marks a damaged line, which is rejected rather than read.
  return value.find('<') == std::string::npos;
}

// A value the writer expanded beyond the field's 64 bytes is cut without splitting an
// entity; the name then differs from the row it came from, but its count survives.
void PutField(char (&field)[kVirusTextBytes], const std::string& value) {
  std::memset(field, 0, sizeof(field));
  size_t keep = value.size();
  if (keep > sizeof(field)) {
    keep = sizeof(field);
    // Example: for a 70-byte value with "&amp;" starting at byte 62, the ";" is at byte 66, beyond
    // the 64 kept, so keep becomes 62.
    size_t amp = value.rfind('&', keep - 1);
    if (amp != std::string::npos && value.find(';', amp) >= keep) keep = amp;
  }
  std::memcpy(field, value.data(), keep);
}

bool ParseNum(const std::string& text, int32_t& num) {
  size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
  // An empty text or a lone "-" is rejected; at most 10 digits keep the value well inside a long
  // long before the range check.
  if (i == text.size() || text.size() - i > 10) return false;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  if (text[0] == '-') value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return false;
  num = static_cast<int32_t>(value);
  return true;
}

}  // namespace

std::wstring ListFieldText(const char (&field)[kVirusTextBytes]) {
  const void* end = std::memchr(field, 0, sizeof(field));
  size_t bytes = end ? static_cast<size_t>(static_cast<const char*>(end) - field) : sizeof(field);
  return MakeAttributeSafe(FromAnsi(std::string(field, bytes)));
}

std::wstring ListEntryLine(const VirusEntry& entry) {
  return FormatWide(L"<vir name=\"%s\" md5=\"%s\" num=\"%d\"/>\r\n", ListFieldText(entry.name).c_str(),
                    ListFieldText(entry.md5).c_str(), static_cast<int>(entry.num));
}

bool ParseListEntryLine(const std::string& line, VirusEntry& entry) {
  size_t at = 0;
  std::string name, md5, num;
  if (!TakeValue(line, at, "<vir name=\"", name) || !TakeValue(line, at, " md5=\"", md5) ||
      !TakeValue(line, at, " num=\"", num) || line.compare(at, std::string::npos, "/>") != 0) {
    return false;
  }
  VirusEntry parsed;
  if (!ParseNum(num, parsed.num)) return false;
  PutField(parsed.name, name);
  PutField(parsed.md5, md5);
  // entry is written only after every part has parsed, so a rejected line leaves it as it was.
  entry = parsed;
  return true;
}
