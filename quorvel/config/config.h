#pragma once
// Reads the crash reporter's settings and exception rules from "QuorvelConfig.xml"
// into a Settings value (settings.h). One reader per read, on the initializing thread.
#include <windows.h>

#include "config/settings.h"
#include "platform/xml/xml_config_file.h"

extern const wchar_t kConfigFileName[];  // "QuorvelConfig.xml"

class CConfig : public CXmlConfigFile, public Settings {
 public:
  CConfig() = default;
  ~CConfig() override = default;

  // The file beside the host program (or in its "x86" sub-folder).
  HRESULT Load();
  // The file in the given folder.
  HRESULT LoadFrom(const wchar_t* folder);

 private:
  HRESULT ReadFile(const wchar_t* filePath);
  void ReadRuleList(const wchar_t* listPath, bool exclude);
};
