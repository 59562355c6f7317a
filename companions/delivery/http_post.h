#pragma once
// One HTTP(S) POST through WinHTTP, with a time limit on every step, so that a
// server that does not answer costs at most the limits, never a hang.
#include <windows.h>

#include <string>

#include "multipart_body.h"
#include "upload_url.h"

namespace delivery {

struct HttpLimits {
  int resolveMs = 10000;
  int connectMs = 10000;
  int sendMs = 30000;
  int receiveMs = 30000;
};

struct HttpAnswer {
  bool answered = false;       // false: no HTTP answer (no network, refused, time-out)
  DWORD error = 0;             // the WinHTTP error when not answered
  std::wstring failedStep;     // "WinHttpSendRequest", ... when not answered
  std::wstring localProblem;   // when the body could not be read from disk
  int status = 0;
  std::string body;            // at most 64 KB of it
  int retryAfterSeconds = -1;  // from Retry-After (seconds or a date); -1 when absent
};

// body must be finished. userAgent names the sender in the request.
HttpAnswer PostBody(const UploadUrl& url, const MultipartBody& body, const HttpLimits& limits,
                    const wchar_t* userAgent);

// "error 12029: the connection to the server could not be made" for the log.
std::wstring DescribeFailure(const HttpAnswer& answer);

}  // namespace delivery
