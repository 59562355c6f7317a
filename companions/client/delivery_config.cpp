/*
 * Finds the XML configuration file for a host program and reads its delivery settings.
 * FindConfigForHost looks in the host's folder and then in its x86 counterpart. ReadDeliveryConfig
 * returns defaults unless the file opens and has the delivery element; otherwise it selects that
 * element and reads each setting through Text, Choice and Number. A value that cannot be
 * understood keeps its default and is appended to problems for the log, so a bad value never fails
 * the read. SendSettingsOf turns the time settings into the sender's settings.
 */
#include "delivery_config.h"

#include <windows.h>

#include "platform/xml/xml_config_file.h"

namespace client {

namespace {

const wchar_t kConfigName[] = L"QuorvelConfig.xml";

// True only for an existing file: a directory of that name, or a path whose attributes cannot be
// read, gives false.
bool Exists(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// present is true only when the read returns exactly S_OK. The value is trimmed of surrounding
// spaces, tabs and line breaks, and an all-blank value gives an empty string.
std::wstring Text(CXmlConfigFile& file, const wchar_t* name, bool* present) {
  BSTR text = nullptr;
  HRESULT hr = file.ReadText(name, &text, nullptr);
  std::wstring value = text != nullptr ? text : L"";
  // The BSTR is freed once copied; SysFreeString does nothing with null.
  SysFreeString(text);
  *present = hr == S_OK;
  size_t first = value.find_first_not_of(L" \t\r\n");
  size_t last = value.find_last_not_of(L" \t\r\n");
  return first == std::wstring::npos ? L"" : value.substr(first, last - first + 1);
}

// One of the words (any case); anything else keeps the default and is noted.
template <typename T>
T Choice(CXmlConfigFile& file, const wchar_t* name, std::initializer_list<std::pair<const wchar_t*, T>> words,
         T fallback, std::wstring* problems) {
  bool present = false;
  std::wstring value = Text(file, name, &present);
  // An absent element keeps the default silently. Only a present but unknown word is noted:
  // consent "maybe" adds "consent "maybe" is not known; ".
  if (!present) return fallback;
  for (const auto& word : words)
    if (_wcsicmp(value.c_str(), word.first) == 0) return word.second;
  *problems += std::wstring(name) + L" \"" + value + L"\" is not known; ";
  return fallback;
}

unsigned Number(CXmlConfigFile& file, const wchar_t* name, unsigned fallback, unsigned low, unsigned high,
                std::wstring* problems) {
  bool present = false;
  std::wstring value = Text(file, name, &present);
  if (!present) return fallback;
  unsigned long long number = 0;
  // Allowing at most 10 digits keeps the running value within 64 bits before the range check. Any
  // non-digit, such as a sign, inner space or "12kb", fails the value and stops accumulation. An
  // empty value fails too.
  bool ok = !value.empty() && value.size() <= 10;
  for (wchar_t c : value) {
    ok = ok && c >= L'0' && c <= L'9';
    if (ok) number = number * 10 + static_cast<unsigned>(c - L'0');
  }
  // The bounds differ per setting: retrySeconds may be 0, while timeoutSeconds and the retention
  // limits must be at least 1.
  if (!ok || number < low || number > high) {
    *problems += std::wstring(name) + L" \"" + value + L"\" is not a number from " + std::to_wstring(low) + L" to " +
                 std::to_wstring(high) + L"; ";
    return fallback;
  }
  return static_cast<unsigned>(number);
}

}  // namespace

// Only a backslash separates folders here, so a path without one gives "". For "C:\app\tool.exe"
// it tries "C:\app\" and then "C:\app\x86\"; for "C:\app\x86\tool.exe" the second try is
// "C:\app\".
std::wstring FindConfigForHost(const std::wstring& hostModulePath) {
  size_t slash = hostModulePath.find_last_of(L'\\');
  if (slash == std::wstring::npos) return L"";
  std::wstring folder = hostModulePath.substr(0, slash + 1);
  if (Exists(folder + kConfigName)) return folder + kConfigName;
  std::wstring other;
  if (folder.size() >= 4 && _wcsicmp(folder.c_str() + folder.size() - 4, L"x86\\") == 0)
    other = folder.substr(0, folder.size() - 4);
  else
    other = folder + L"x86\\";
  return Exists(other + kConfigName) ? other + kConfigName : L"";
}

DeliveryConfig ReadDeliveryConfig(const std::wstring& path) {
  DeliveryConfig config;
  config.file = path;
  if (path.empty()) return config;
  CXmlConfigFile file;
  if (FAILED(file.Open(path.c_str()))) return config;
  bool present = false;
  // Reading the element's text only probes whether it exists; the value is dropped.
  Text(file, L"/quorvel/delivery", &present);
  if (!present) return config;
  config.present = true;
  file.SelectPath(L"/quorvel/delivery");
  std::wstring* problems = &config.problems;
  config.uploadUrl = Text(file, L"uploadUrl", &present);
  config.consent = Choice<Consent>(
      file, L"consent", {{L"ask", Consent::kAsk}, {L"always", Consent::kAlways}, {L"never", Consent::kNever}},
      Consent::kAsk, problems);
  config.minidumpType = Choice<DumpType>(file, L"minidumpType",
                                         {{L"normal", DumpType::kNormal},
                                          {L"dataSegments", DumpType::kDataSegments},
                                          {L"fullMemory", DumpType::kFullMemory}},
                                         DumpType::kNormal, problems);
  config.attachFiles =
      Choice<bool>(file, L"attachFiles", {{L"true", true}, {L"yes", true}, {L"false", false}, {L"no", false}}, true,
                   problems);
  // An absent attachmentLimitKB gives 10240. The retention and time settings fall back to the
  // values already in config, so a bad value leaves the struct's default.
  config.attachmentLimitKB = Number(file, L"attachmentLimitKB", 10240, 0, 1024 * 1024, problems);
  config.retention.reports = Number(file, L"keepReports", config.retention.reports, 1, 100000, problems);
  config.retention.megabytes = Number(file, L"keepMegabytes", config.retention.megabytes, 1, 1024 * 1024, problems);
  config.retention.days = Number(file, L"keepDays", config.retention.days, 1, 36500, problems);
  config.timeoutSeconds = Number(file, L"timeoutSeconds", config.timeoutSeconds, 1, 3600, problems);
  config.retrySeconds = Number(file, L"retrySeconds", config.retrySeconds, 0, 86400, problems);
  file.Close();
  return config;
}

delivery::SendSettings SendSettingsOf(const DeliveryConfig& config) {
  delivery::SendSettings settings;
  // One timeout in milliseconds goes to all four limits, so 30 seconds gives 30000 each. The
  // file's value is capped at 3600 seconds, so the product fits an int.
  int ms = static_cast<int>(config.timeoutSeconds) * 1000;
  settings.limits = {ms, ms, ms, ms};
  settings.retrySeconds = static_cast<int>(config.retrySeconds);
  settings.userAgent = L"QuorvelClient/" QUORVEL_CLIENT_VERSION;
  return settings;
}

}  // namespace client
