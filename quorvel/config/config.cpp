/*
 * Loads the crash reporter's settings from QuorvelConfig.xml into the Settings half of CConfig,
 * through the XML reader that forms its other half. Load and LoadFrom only find the file. ReadFile
 * checks its size, opens it, reads every runtime value relative to "/quorvel/runtime", then
 * appends the exclude rules followed by the include rules, and closes the document. Each value
 * falls back to its default when absent or not convertible.
 */
#include "config/config.h"

#include <cwchar>

#include "platform/companion_file.h"
#include "platform/debug_output.h"
#include "platform/format_text.h"
#include "platform/hresult.h"
#include "platform/xml/xml_dom.h"

const wchar_t kConfigFileName[] = L"QuorvelConfig.xml";

namespace {
constexpr long kMaxRulesPerList = 9999;
// 1,048,576 bytes, or 1 MiB.
constexpr unsigned long kMaxConfigBytes = 1024 * 1024;
// Cast to uint32_t below, the low 32 bits are kept, so an absent "to" gives 0xFFFFFFFF.
constexpr int64_t kDefaultToAddress = 0x0000FFFFFFFFFFFFLL;
}  // namespace

HRESULT CConfig::Load() {
  wchar_t filePath[260];
  HRESULT hr = FindCompanionFile(filePath, 260, kConfigFileName);
  if (FAILED(hr)) return hr;
  return ReadFile(filePath);
}

HRESULT CConfig::LoadFrom(const wchar_t* folder) {
  wchar_t filePath[260];
  // A cut path would name another file: refuse a folder that does not leave room.
  if (folder == nullptr || FormatText(filePath, 260, L"%s\\%s", folder, kConfigFileName) < 0) return E_INVALIDARG;
  // The missing file is reported with the system's own error code instead of a parse failure.
  if (!PathExists(filePath)) return HResultFromLastError();
  return ReadFile(filePath);
}

HRESULT CConfig::ReadFile(const wchar_t* filePath) {
  // Refused before the parser sees it: the host's start waits for this.
  WIN32_FILE_ATTRIBUTE_DATA attributes;
  // When the attributes cannot be read, the size check is skipped and Open reports the problem.
  if (GetFileAttributesExW(filePath, GetFileExInfoStandard, &attributes) &&
      (attributes.nFileSizeHigh != 0 || attributes.nFileSizeLow > kMaxConfigBytes)) {
    DebugPrintf(L"QuorvelConfig.xml: %s is larger than %lu bytes and is not read\n", filePath, kMaxConfigBytes);
    return HResultFromWin32(ERROR_FILE_TOO_LARGE);
  }
  HRESULT hr = Open(filePath);
  if (FAILED(hr)) return hr;

  // Every short name below resolves against this element, and each read returns currentPath to it.
  SelectPath(L"/quorvel/runtime");
  enabled = GetBool(L"enabled", false);
  messagelogSize = GetInt(L"messagelogSize", 64);
  supplementfileSize = GetInt(L"supplementfileSize", 50);
  frontstopTrapper = GetBool(L"frontstopTrapper", true);
  backstopTrapper = GetBool(L"backstopTrapper", true);
  unhandledTrapper = GetBool(L"unhandledTrapper", true);
  invalidParameterTrapper = GetBool(L"invalidParameterTrapper", true);
  pureCallTrapper = GetBool(L"pureCallTrapper", true);
  abortTrapper = GetBool(L"abortTrapper", true);
  terminateTrapper = GetBool(L"terminateTrapper", true);
  useUILauncher = GetBool(L"useUILauncher", true);
  stackOverflowOnly = GetBool(L"stackOverflowOnly", false);
  HRESULT exeResult;
  wchar_t exe[260];
  GetString(L"userinterfaceExe", exe, 260, L"QuorvelClient.exe", &exeResult);
  // A cut program name would start another program, or none: refuse the file.
  bool exeTooLong = exeResult == kResultInsufficientBuffer;
  // A cut name leaves userinterfaceExe empty. The other settings read from the file are still
  // kept.
  CopyText(userinterfaceExe, 260, exeTooLong ? L"" : exe);

  // Called in this order, every exclude rule lands before every include rule. Both calls append to
  // rules.
  ReadRuleList(L"/quorvel/runtime/excludeExceptions", true);
  ReadRuleList(L"/quorvel/runtime/includeExceptions", false);
  Close();
  if (exeTooLong) {
    DebugPrintf(L"QuorvelConfig.xml: userinterfaceExe is longer than 259 characters\n");
    return E_INVALIDARG;
  }
  return hr;
}

// Reads only the first list element of that name.
void CConfig::ReadRuleList(const wchar_t* listPath, bool exclude) {
  // One query for the whole list: a query per item would search the document from
  // the top each time, which takes seconds for thousands of rules.
  wchar_t itemsPath[kXmlPathCapacity];
  FormatText(itemsPath, kXmlPathCapacity, L"%s[1]/unmanaged", listPath);
  IXMLDOMNodeList* items = SelectElements(itemsPath);
  if (items == nullptr) return;
  long count = 0;
  if (FAILED(items->get_length(&count))) count = 0;
  // The cap of 9999 applies even when the document holds more entries.
  for (long i = 1; i <= count && i <= kMaxRulesPerList; ++i) {
    ExceptionRule rule;
    rule.exclude = exclude;
    IXMLDOMNode* item = nullptr;
    if (FAILED(items->get_item(i - 1, &item)) || item == nullptr) break;
    SelectElement(item);
    item->Release();

    int64_t first = GetInt64(L"@first", -1);
    // An entry without a usable non-negative "first" ends the list, and later entries are not
    // read.
    if (first < 0) break;
    rule.firstCode = static_cast<uint32_t>(first);
    // An absent "last" makes the rule cover the single code "first".
    rule.lastCode = static_cast<uint32_t>(GetInt64(L"@last", first));
    // "front", "back" and "both" give 0, 1 and 2. An absent or unknown value keeps WhereBoth.
    rule.where = GetChoice(L"@where", L"front|back|both", WhereBoth);
    wchar_t module[kRuleModuleCapacity];
    HRESULT moduleResult;
    GetString(L"@module", module, kRuleModuleCapacity, L"*", &moduleResult);
    rule.module = module;
    rule.fromAddress = static_cast<uint32_t>(GetInt64(L"@from", 0));
    rule.toAddress = static_cast<uint32_t>(GetInt64(L"@to", kDefaultToAddress));
    if (moduleResult == kResultInsufficientBuffer) {
      // A cut module name would match another module than the one meant.
      DebugPrintf(L"QuorvelConfig.xml: %s entry %d ignored: module name longer than %d characters\n", listPath,
                  static_cast<int>(i), static_cast<int>(kRuleModuleCapacity - 1));
      continue;
    }
    rules.push_back(rule);
  }
  items->Release();
  // Drops the cached attribute map, so later "@" reads go through a query again.
  SelectPath(listPath);
}
