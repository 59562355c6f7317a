/*
 * Converts between UTF-16 and either UTF-8 or the thread's ANSI code page in two calls: one
 * measures the output, the other converts into a string of that size.
 */
#include "platform/text_encoding.h"

#include <windows.h>

namespace {

std::string FromWide(UINT codePage, const std::wstring& text) {
  // Empty input returns at once, so the measuring call never sees a length of 0.
  if (text.empty()) return {};
  // An explicit length rather than -1 keeps any terminating null out of the count and out of the
  // result.
  int length = static_cast<int>(text.size());
  int bytes = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string converted(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), length, &converted[0], bytes, nullptr, nullptr);
  return converted;
}

std::wstring ToWide(UINT codePage, const std::string& text) {
  if (text.empty()) return {};
  int length = static_cast<int>(text.size());
  int units = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
  if (units <= 0) return {};
  std::wstring converted(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), length, &converted[0], units);
  return converted;
}

}  // namespace

std::string ToUtf8(const std::wstring& text) { return FromWide(CP_UTF8, text); }
std::wstring FromUtf8(const std::string& text) { return ToWide(CP_UTF8, text); }

std::string ToAnsi(const std::wstring& text) { return FromWide(CP_THREAD_ACP, text); }
std::wstring FromAnsi(const std::string& text) { return ToWide(CP_THREAD_ACP, text); }
// A null pointer cannot construct a std::string, hence the check.
std::wstring FromAnsi(const char* text) { return text == nullptr ? std::wstring() : FromAnsi(std::string(text)); }
