#pragma once
// What every program of the project does with its command line and its errors:
// strict numbers, and a system error said in the system's own words beside its
// number. Shared by source: each program is a program of its own.
#include <windows.h>

#include <cwchar>
#include <string>

// A decimal number and nothing else ("12", not "12x", "", "-1" or "abc").
inline bool ParseDecimal(const std::wstring& text, unsigned long* value) {
  if (text.empty() || text.size() > 9) return false;
  unsigned long number = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    number = number * 10 + static_cast<unsigned long>(c - L'0');
  }
  *value = number;
  return true;
}

// "error 5: Access denied." (the message text as the system has it, line end cut).
inline std::wstring SystemError(DWORD code) {
  std::wstring said = L"error " + std::to_wstring(code);
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length > 0 && text != nullptr) {
    std::wstring message(text, length);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
      message.pop_back();
    if (!message.empty()) said += L": " + message;
  }
  if (text != nullptr) LocalFree(text);
  return said;
}

// The ways people ask a program what it does.
inline bool IsHelp(const std::wstring& argument) {
  return argument == L"--help" || argument == L"-h" || argument == L"/?" || argument == L"-?";
}
