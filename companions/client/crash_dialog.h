// The crash dialog of the user-interface program: tells the user in plain words
// what happened, lists what a report would carry, takes a comment and an e-mail
// address, and lets the user send the report or not.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "report_decoder.h"

namespace client {

// One file a report would carry to the collector.
struct OutgoingFile {
  std::wstring name;           // as shown to the user (file name, no folder)
  unsigned long long size = 0;  // bytes
  bool missing = false;        // listed by the report but gone from the disk
  bool overLimit = false;      // larger than the attachment limit: not sent
};

struct CrashDialogInput {
  const report_reader::DecodedReport* report = nullptr;  // product, version, what happened, log
  std::vector<OutgoingFile> files;                        // what "Send report" would send
  bool canSend = false;                                   // false without an upload address
};

// What a send attempt ended in, shown in the dialog after "Send report".
struct SendOutcome {
  bool delivered = false;  // true: the collector stored it
  std::wstring message;    // e.g. the report id, or that it will be sent later
};

using SendAction = std::function<SendOutcome(const std::wstring& comment, const std::wstring& email)>;

// How the dialog ended.
enum class DialogEnd {
  kSendRan,      // the user pressed "Send report" and `send` ran
  kNotSent,      // the user closed it without sending
  kNotShown,     // no window could be made (no desktop): the user was asked nothing
};

// Shows the dialog and returns when the user closes it. Runs `send` (on the
// dialog's thread, with the dialog showing progress) when the user presses
// "Send report".
DialogEnd ShowCrashDialog(const CrashDialogInput& input, const SendAction& send);

}  // namespace client
