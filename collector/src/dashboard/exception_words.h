#pragma once

#include <string>

namespace collector::dashboard {

// What a developer reads first: "Access violation: write to address 0x00000010".
// code is "0xC0000005"; name the processor's (EXCEPTION_ACCESS_VIOLATION_WRITE);
// address the crash address. Unknown codes keep the processor's name.
std::string ExceptionInWords(const std::string& code, const std::string& name, const std::string& address);

}  // namespace collector::dashboard
