#pragma once
// Sending what waits in "<report folder>\pending". A report leaves its folder only
// after a 2xx answer; an answer the server may give differently later (no answer,
// 5xx, 408, 429) keeps it there, with Retry-After written down as its earliest next
// try; any other answer moves it to "<report folder>\rejected" with the server's
// words, and it is not sent again.
#include <string>

#include "client_log.h"
#include "http_post.h"
#include "verdict.h"

namespace delivery {

struct SendSettings {
  HttpLimits limits;
  int retrySeconds = 60;     // how long one run keeps trying what the server did not take
  int firstDelayMs = 1000;   // the first pause between rounds; doubles each round
  std::wstring userAgent = L"QuorvelClient";
};

struct EntryResult {
  bool sent = false;          // an attempt reached the transport (false: locked, unreadable, bad address)
  Verdict verdict = Verdict::kLater;
  bool unreachable = false;   // no HTTP answer at all
  int retryAfterSeconds = -1;
  std::string reportId;       // the collector's id on delivery
  std::wstring said;          // one line for the user: the id, or why it waits
};

// One attempt at one entry (a folder under the pending folder).
EntryResult SendEntry(const std::wstring& reportFolder, const std::wstring& entryName, const SendSettings& settings,
                      const ClientLog& log);

struct RoundSummary {
  unsigned delivered = 0;
  unsigned rejected = 0;
  unsigned kept = 0;
};

// Every pending entry, oldest first; what the server did not take is tried again
// after a pause that doubles each round (or the server's Retry-After), while the
// retry time lasts. A server that cannot be reached ends the round: the entries
// after it wait for the next round rather than each costing a time-out.
RoundSummary SendPending(const std::wstring& reportFolder, const SendSettings& settings, const ClientLog& log);

// The "id" of the collector's JSON answer, "" when it has none.
std::string ReportIdOf(const std::string& answer);

}  // namespace delivery
