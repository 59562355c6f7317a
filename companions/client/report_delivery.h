#pragma once
// Delivery in the user-interface program. The program started on a report writes
// the readable copies while the reporting process waits for it; everything that
// may take long (the dialog, the upload, waiting for a server) runs in a second,
// detached instance of the program, so the reporting process is held no longer
// than before:
//
//   QuorvelClient REPORT                         writes .txt/.json/.dmp, stages the
//                                                upload (queues it with "always"),
//                                                starts one of these and ends
//   QuorvelClient --deliver=NAME --config=PATH   asks the user, sends, keeps the rest
//   QuorvelClient --send-pending[=PATH]          sends what is pending (also the
//                                                launcher's start)
#include <string>

#include "delivery_config.h"
#include "report_format.h"
#include "report_source.h"

namespace client {

// The report folder without its trailing backslash.
std::wstring DeliveryFolder();

// After the readable copies are written: stages the report for sending when the
// configuration says so and starts the detached instance; else, when reports
// wait in the pending folder, starts one that sends them.
void HandOverReport(const report_reader::LoadedReport& loaded, const report_reader::DecodedReport& report,
                    const report_reader::MinidumpNote& dump, const DeliveryConfig& config);

// The detached instance's work; returns the exit code.
int RunDeliver(const std::wstring& name, const std::wstring& configFile);
int RunSendPending(const std::wstring& configFile);

// Starts this program detached with the arguments; false when it could not.
bool StartDetached(const std::wstring& arguments);

}  // namespace client
