#pragma once
// A configuration read from a file the test writes into its own folder.
#include <string>

#include "config/com_fixture.h"
#include "config/config.h"

class ConfigTest : public ComTest {
 protected:
  HRESULT Load(const std::string& text) {
    WriteConfig(text);
    return config_.LoadFrom(dir_.path().c_str());
  }
  CConfig config_;
};
