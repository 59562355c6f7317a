#pragma once
// The outbox as an offline queue: every report-NNNNN folder not yet delivered is
// posted to the collector's upload-module endpoint, oldest first:
//   field type, field param_<name> for each parameter, field guid (made when the
//   report entered the outbox, so a resend is counted once), file part attachment.
// A 2xx answer leaves "delivered.txt" in the folder (never sent again); no answer,
// 5xx, 408 and 429 leave the folder as it is for the next Send; any other answer
// leaves "rejected.txt" with the server's answer (never sent again). The first
// report the server cannot be reached for ends the pass. An address that does not
// parse sends nothing and is named in the state of every report that waits.
#include <string>

#include "upload_config.h"

// Returns how many reports were delivered in this pass.
unsigned DeliverOutbox(const std::wstring& outbox, const UploadConfig& config);
