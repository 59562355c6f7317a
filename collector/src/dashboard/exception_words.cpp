/*
 * Turns a crash's exception code, name and address into one readable line. The code is uppercased
 * and looked up in kKnown. A known code gives its words, and an access violation also gives the
 * kind of access taken from the name's suffix. An unknown code falls back on the name, or on the
 * code itself.
 */
#include "dashboard/exception_words.h"

#include <algorithm>
#include <cctype>

namespace collector::dashboard {
namespace {

struct Known {
  const char* code;
  const char* words;
};

const Known kKnown[] = {
    {"0X80000003", "Breakpoint"},
    {"0X80000004", "Single step"},
    {"0XC0000005", "Access violation"},
    {"0XC0000006", "In-page error: the page could not be read in"},
    {"0XC0000008", "Invalid handle"},
    {"0XC000001D", "Illegal instruction"},
    {"0XC0000025", "Exception that cannot be continued was continued"},
    {"0XC000008C", "Array bounds exceeded"},
    {"0XC000008D", "Floating-point denormal operand"},
    {"0XC000008E", "Floating-point division by zero"},
    {"0XC000008F", "Floating-point inexact result"},
    {"0XC0000090", "Floating-point invalid operation"},
    {"0XC0000091", "Floating-point overflow"},
    {"0XC0000092", "Floating-point stack check"},
    {"0XC0000093", "Floating-point underflow"},
    {"0XC0000094", "Integer division by zero"},
    {"0XC0000095", "Integer overflow"},
    {"0XC0000096", "Privileged instruction"},
    {"0XC00000FD", "Stack overflow"},
    {"0XC0000374", "Heap corruption"},
    {"0XC0000409", "Stack buffer overrun"},
    {"0XC0000417", "Invalid parameter passed to a C runtime function"},
    {"0XE06D7363", "C++ exception not caught"},
};

std::string Upper(std::string text) {
  // Each char goes to toupper as unsigned char, because a negative value other than EOF is
  // undefined for it.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::string ExceptionInWords(const std::string& code, const std::string& name, const std::string& address) {
  std::string key = Upper(code);
  const char* words = nullptr;
  // Case is ignored on the code only, so "0xc0000005" matches its entry.
  for (const auto& k : kKnown)
    if (key == k.code) words = k.words;
  if (words == nullptr) {
    // With no code and no name there is nothing to say, so the result is empty.
    if (code.empty() && name.empty()) return "";
    // For codes it does not know the processor repeats the code as the name.
    bool no_name = name.empty() || Upper(name) == key;
    // Code "0x1234" with name "0x1234" and address "0x5" gives "Exception 0x1234 at 0x5"; name
    // "FOO" with no code gives "FOO".
    std::string text = no_name ? "Exception " + code : name + (code.empty() ? "" : " (" + code + ")");
    return address.empty() ? text : text + " at " + address;
  }
  std::string text = words;
  if (key == "0XC0000005" && !address.empty()) {
    // The processor names the kind of access; the address is the one touched.
    if (EndsWith(name, "_READ")) return text + ": read from address " + address;
    if (EndsWith(name, "_WRITE")) return text + ": write to address " + address;
    if (EndsWith(name, "_EXEC")) return text + ": execution of address " + address;
    return text + " at address " + address;
  }
  return address.empty() ? text : text + " at " + address;
}

}  // namespace collector::dashboard
