#pragma once
// The element "delivery" of QuorvelConfig.xml, beside "runtime": where and whether
// the user-interface program sends reports (docs/configuration.md). A file without
// the element leaves the program as it was before delivery: it writes the readable
// copies and sends nothing.
#include <string>

#include "http_post.h"
#include "pending_sender.h"
#include "retention.h"

namespace client {

enum class Consent { kAsk, kAlways, kNever };
enum class DumpType { kNormal, kDataSegments, kFullMemory };

struct DeliveryConfig {
  bool present = false;            // the file has a "delivery" element
  std::wstring file;               // the file read
  std::wstring uploadUrl;          // empty: nothing can be sent
  Consent consent = Consent::kAsk;
  DumpType minidumpType = DumpType::kNormal;
  bool attachFiles = true;
  unsigned attachmentLimitKB = 10240;
  delivery::RetentionLimits retention;
  unsigned timeoutSeconds = 30;    // per step of one request
  unsigned retrySeconds = 120;     // how long one run keeps trying what the server did not take
  std::wstring problems;           // values not understood, for the log
};

// QuorvelConfig.xml for a host: beside its program, then in its "x86" sub-folder (or,
// for a program inside an "x86" folder, the parent), as the library looks. "" when
// there is none.
std::wstring FindConfigForHost(const std::wstring& hostModulePath);

// Reads the element; a missing or unreadable file gives present = false. COM must be
// initialized on the thread.
DeliveryConfig ReadDeliveryConfig(const std::wstring& file);

delivery::SendSettings SendSettingsOf(const DeliveryConfig& config);

}  // namespace client
