/*
 * Turns a decoded report into the crash dialog's wording. BuildCrashDialogText reads the report's
 * head to build the product name, a heading from that name plus a verb chosen by the report kind,
 * a version line, and a sentence about what happened, also chosen by the kind. It then adds the
 * newest log lines, each with its local clock time. For crash reports the sentence comes from
 * ExceptionPhrase: an access violation is named with its operation and address, other codes are
 * looked up in a fixed table, and unknown codes are shown in hex. Text the program wrote is
 * flattened to one line and capped before it is quoted.
 */
#include "crash_dialog_text.h"

#include <windows.h>

namespace client {
namespace {

// Always eight upper-case hex digits after "0x", most significant nibble first: 255 gives
// "0x000000FF".
std::wstring Hex32(uint32_t value) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring text = L"0x";
  for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
  return text;
}

struct ExceptionName {
  uint32_t code;
  const wchar_t* phrase;
};

// The codes a program meets in practice, named the way a user can search for them.
const ExceptionName kExceptionNames[] = {
    {0xC00000FD, L"stack overflow"},
    {0xC0000094, L"integer division by zero"},
    {0xC0000095, L"integer overflow"},
    {0xC000008C, L"array index out of bounds"},
    {0xC000008E, L"floating-point division by zero"},
    {0xC000008D, L"floating-point denormal operand"},
    {0xC000008F, L"inexact floating-point result"},
    {0xC0000090, L"invalid floating-point operation"},
    {0xC0000091, L"floating-point overflow"},
    {0xC0000092, L"floating-point stack check"},
    {0xC0000093, L"floating-point underflow"},
    {0xC000001D, L"illegal instruction"},
    {0xC0000096, L"privileged instruction"},
    {0xC0000006, L"in-page error (a page of the program could not be read)"},
    {0x80000002, L"misaligned data access"},
    {0x80000001, L"guard page violation"},
    {0x80000003, L"breakpoint"},
    {0x80000004, L"single step"},
    {0xC0000025, L"non-continuable exception"},
    {0xC0000026, L"invalid exception disposition"},
    {0xC0000008, L"invalid handle"},
    {0xC0000374, L"heap corruption"},
    {0xC0000409, L"stack buffer overrun"},
    {0xC0000135, L"missing DLL"},
    {0xE06D7363, L"unhandled C++ exception"},
};

// information[0] picks the verb: 0 is reading, 1 is writing, 8 is executing, and anything else
// gives plain "at". information[1] supplies the address, of which only the low 32 bits are
// printed. With fewer than two parameters only the noun is returned.
std::wstring AccessViolation(const wchar_t* noun, uint32_t parameterCount, const uint64_t information[3]) {
  if (parameterCount < 2) return noun;
  const wchar_t* verb = information[0] == 0 ? L" reading" : information[0] == 1 ? L" writing"
                        : information[0] == 8 ? L" executing" : L" at";
  return std::wstring(noun) + verb + L" address " + Hex32(static_cast<uint32_t>(information[1]));
}

// Each caller passes the capacity of the head field it reads, for example 40 for the description
// and 260 for paths.
std::wstring Field(const wchar_t* text, size_t capacity) { return report_reader::FieldText(text, capacity); }

// A text the program wrote, on one line and of a length a dialog can show.
std::wstring Quoted(std::wstring text) {
  // Line breaks and tabs become spaces, so a message stays on one line in the dialog.
  for (wchar_t& c : text) {
    if (c == L'\r' || c == L'\n' || c == L'\t') c = L' ';
  }
  constexpr size_t kMost = 400;
  // Only the first 400 characters are kept, followed by "...". A 1000-character message therefore
  // shows as 403 characters inside the quotes.
  if (text.size() > kMost) text = text.substr(0, kMost) + L"...";
  return L"\u201C" + text + L"\u201D";
}

// Prefers the file description. Without one it uses the module's file name minus its last
// extension, so "C:\app\tool.v2.exe" gives "tool.v2". A name whose only dot is its first character
// is kept whole, and an empty name becomes "The program".
std::wstring ProductName(const ReportFile& head) {
  std::wstring name = Field(head.fileDescription, 40);
  if (!name.empty()) return name;
  name = FileNameOf(Field(head.modulePath, 260));
  size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos && dot > 0) name.resize(dot);
  return name.empty() ? L"The program" : name;
}

std::wstring VersionLine(const ReportFile& head) {
  std::wstring version = Field(head.fileVersion, 40);
  std::wstring company = Field(head.companyName, 64);
  std::wstring line = version.empty() ? L"" : L"Version " + version;
  // Both present gives "Version 1.2 from <company>", only a company gives "Made by <company>", and
  // neither leaves the line empty.
  if (!company.empty()) line += (line.empty() ? L"Made by " : L" from ") + company;
  return line;
}

// "an access violation ...", "a stack overflow", "exception 0xE0434F4D".
std::wstring WithArticle(const std::wstring& phrase) {
  // Phrases from the hex fallback start with "exception" and take no article.
  if (phrase.compare(0, 9, L"exception") == 0) return phrase;
  // Only the first character decides, and only lower-case vowels count: "integer overflow" gets
  // "an" and "stack overflow" gets "a".
  bool vowel = !phrase.empty() && std::wstring(L"aeiou").find(phrase[0]) != std::wstring::npos;
  return (vowel ? L"an " : L"a ") + phrase;
}

std::wstring CrashSentence(const CrashRecord& crash) {
  std::wstring sentence = L"It stopped because of " +
                          WithArticle(ExceptionPhrase(crash.exceptionCode, crash.numberParameters,
                                                      crash.exceptionInformation));
  std::wstring module = FileNameOf(Field(crash.faultModulePath, 260));
  if (!module.empty()) return sentence + L" in " + module + L".";
  return sentence + L" at address " + Hex32(static_cast<uint32_t>(crash.exceptionAddress)) + L".";
}

std::wstring WhatHappened(const ReportFile& head) {
  // Each known kind has its own sentence. A kind the switch does not list is still reported, with
  // its number.
  switch (head.reportKind) {
    case ReportKindDeadlock:
      return L"It did not respond for a while. The report tells what it was busy with.";
    case ReportKindCrash:
      return CrashSentence(head.crash);
    // managedText1 follows a colon and managedText2 is quoted, each only when non-empty. With both
    // empty the result is "It stopped because of an error it did not handle."
    case ReportKindManaged: {
      std::wstring kind = Field(head.managed.managedText1, 256);
      std::wstring message = Field(head.managed.managedText2, 1024);
      std::wstring text = L"It stopped because of an error it did not handle";
      if (!kind.empty()) text += L": " + kind;
      return text + (message.empty() ? L"." : L". " + Quoted(message));
    }
    case ReportKindProcessEnded: {
      // The watched image's file name is set off by commas only when present; the exit code is
      // always shown in hex.
      std::wstring image = FileNameOf(Field(head.ended.endedImagePath, 260));
      return L"A program it watches" + (image.empty() ? L"" : L", " + image + L",") +
             L" ended unexpectedly (exit code " + Hex32(head.ended.endedExitCode) + L").";
    }
    case ReportKindUserAbort: {
      std::wstring text = Field(head.abortText, 3072);
      return text.empty() ? L"It ended itself because it could not go on."
                          : L"It ended itself because it could not go on: " + Quoted(text);
    }
    case ReportKindInstallFail: {
      std::wstring text = Field(head.installFailText, 1001);
      return text.empty() ? L"The installation did not finish." : L"The installation did not finish: " + Quoted(text);
    }
    default:
      return L"It made a report of a kind this program does not know (" + std::to_wstring(head.reportKind) + L").";
  }
}

// Three kinds get their own verb; every other kind, crash included, reads "stopped working".
const wchar_t* HeadingVerb(uint32_t kind) {
  switch (kind) {
    case ReportKindDeadlock:
      return L" stopped responding";
    case ReportKindProcessEnded:
      return L" lost a program it watches";
    case ReportKindInstallFail:
      return L" could not be installed";
    default:
      return L" stopped working";
  }
}

// fileTime is a UTC FILETIME split into its low and high halves and converted to local time. If
// either conversion fails the result is "--:--:--".
std::wstring ClockTime(uint64_t fileTime) {
  FILETIME utc = {static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
  FILETIME local = {};
  SYSTEMTIME time = {};
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &time)) return L"--:--:--";
  // Keeps the last two decimal digits, zero-padded, so 7 gives "07".
  auto two = [](WORD value) { return std::wstring(1, static_cast<wchar_t>(L'0' + value / 10 % 10)) +
                                     static_cast<wchar_t>(L'0' + value % 10); };
  return two(time.wHour) + L":" + two(time.wMinute) + L":" + two(time.wSecond);
}

}  // namespace

// Both backslash and slash count as separators. A path with neither is returned whole, and a
// trailing separator gives an empty name.
std::wstring FileNameOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring ExceptionPhrase(uint32_t code, uint32_t parameterCount, const uint64_t information[3]) {
  // Access violation is checked first because it is the only code whose phrase uses the
  // parameters. Any other code takes the first matching table entry, or else the hex form.
  if (code == 0xC0000005) return AccessViolation(L"access violation", parameterCount, information);
  for (const ExceptionName& name : kExceptionNames) {
    if (name.code == code) return name.phrase;
  }
  return L"exception " + Hex32(code);
}

std::wstring SizeText(unsigned long long bytes) {
  // Below 1024 bytes the exact count is shown, singular only for 1.
  if (bytes < 1024) return std::to_wstring(bytes) + (bytes == 1 ? L" byte" : L" bytes");
  const wchar_t* units[] = {L" KB", L" MB", L" GB", L" TB"};
  int unit = 0;
  unsigned long long unitSize = 1024;
  // The unit grows while the value in the current unit is still 1024 or more, stopping at TB.
  while (unit < 3 && bytes / unitSize >= 1024) {
    unitSize *= 1024;
    ++unit;
  }
  // Rounded; one decimal below 10, as a file manager shows it.
  unsigned long long tenths = (bytes * 10 + unitSize / 2) / unitSize;
  // tenths is the value rounded to tenths: 1536 bytes gives (15360+512)/1024 = 15, shown as "1.5
  // KB", and 2048 gives 20, shown as "2 KB" without ".0". From 100 tenths on, whole units are
  // rounded instead: 12800 bytes gives (12800+512)/1024 = 13, shown as "13 KB".
  if (tenths < 100) {
    return std::to_wstring(tenths / 10) + (tenths % 10 ? L"." + std::to_wstring(tenths % 10) : L"") + units[unit];
  }
  return std::to_wstring((bytes + unitSize / 2) / unitSize) + units[unit];
}

CrashDialogText BuildCrashDialogText(const report_reader::DecodedReport& report) {
  CrashDialogText text;
  text.product = ProductName(report.head);
  // The product name and the kind's verb are joined, for example "Tool stopped responding".
  text.heading = text.product + HeadingVerb(report.head.reportKind);
  text.version = VersionLine(report.head);
  text.whatHappened = WhatHappened(report.head);
  // Keeps only the last kLogTailLines entries, oldest first: with 20 log lines, entries 12 to 19
  // are shown, and with 5 all of them are.
  size_t first = report.log.size() > kLogTailLines ? report.log.size() - kLogTailLines : 0;
  for (size_t i = first; i < report.log.size(); ++i) {
    text.logTail.push_back(ClockTime(report.log[i].time) + L"  " + report.log[i].text);
  }
  return text;
}

}  // namespace client
