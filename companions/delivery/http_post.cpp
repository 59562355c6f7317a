/*
 * Sends one multipart body by POST through WinHTTP and reports what happened. Session, connection
 * and request handles are opened in that order, and each is closed by its InternetHandle when
 * PostBody returns. A failure before an answer arrives comes back through Failed with the WinHTTP
 * error and the step's name; once an answer head arrives, the status, Retry-After and up to 64 KB
 * of the body are read. DescribeFailure turns an unanswered result into one line of text.
 */
#include "http_post.h"

#include <winhttp.h>

#include <cstdlib>

namespace delivery {

namespace {

constexpr size_t kMaxAnswerBody = 64 * 1024;

// Owns one HINTERNET handle and closes it on destruction; copying is deleted, so no handle is
// closed twice.
class InternetHandle {
 public:
  explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
  ~InternetHandle() {
    if (handle_ != nullptr) WinHttpCloseHandle(handle_);
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_;
};

// Must be called right after the failing call, before anything else can change the thread's last
// error.
HttpAnswer Failed(const wchar_t* step) {
  HttpAnswer answer;
  answer.error = GetLastError();
  answer.failedStep = step;
  return answer;
}

// Retry-After: delta-seconds or an HTTP date.
int ReadRetryAfter(HINTERNET request) {
  // The header text is kept to 128 wide characters; a longer value makes the query fail, and the
  // header then counts as absent.
  wchar_t text[128] = {};
  DWORD size = sizeof text;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RETRY_AFTER, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                           WINHTTP_NO_HEADER_INDEX))
    return -1;
  wchar_t* end = nullptr;
  long seconds = wcstol(text, &end, 10);
  // A whole number is taken as seconds and clamped to 0..86400, so "120" gives 120 and "200000"
  // gives 86400; text with anything after the digits falls through to the date form.
  if (end != text && *end == L'\0') return seconds < 0 ? 0 : (seconds > 86400 ? 86400 : static_cast<int>(seconds));
  SYSTEMTIME when = {};
  if (!WinHttpTimeToSystemTime(text, &when)) return -1;
  FILETIME whenFile, nowFile;
  SystemTimeToFileTime(&when, &whenFile);
  GetSystemTimeAsFileTime(&nowFile);
  ULARGE_INTEGER a, b;
  a.LowPart = whenFile.dwLowDateTime, a.HighPart = whenFile.dwHighDateTime;
  b.LowPart = nowFile.dwLowDateTime, b.HighPart = nowFile.dwHighDateTime;
  // A date in the past, or now, means retry at once.
  if (a.QuadPart <= b.QuadPart) return 0;
  unsigned long long delta = (a.QuadPart - b.QuadPart) / 10000000ULL;
  return delta > 86400 ? 86400 : static_cast<int>(delta);
}

}  // namespace

HttpAnswer PostBody(const UploadUrl& url, const MultipartBody& body, const HttpLimits& limits,
                    const wchar_t* userAgent) {
  InternetHandle session(WinHttpOpen(userAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return Failed(L"WinHttpOpen");
  WinHttpSetTimeouts(session.get(), limits.resolveMs, limits.connectMs, limits.sendMs, limits.receiveMs);
  InternetHandle connection(WinHttpConnect(session.get(), url.host.c_str(), url.port, 0));
  if (!connection) return Failed(L"WinHttpConnect");
  InternetHandle request(WinHttpOpenRequest(connection.get(), L"POST", url.path.c_str(), nullptr,
                                            WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                            url.https ? WINHTTP_FLAG_SECURE : 0));
  if (!request) return Failed(L"WinHttpOpenRequest");
  // Set on the request as well, with the wait for the answer's head named on its own:
  // under Wine 8 the session's limits alone let a server that answered after 4 s
  // through a 2 s limit.
  WinHttpSetTimeouts(request.get(), limits.resolveMs, limits.connectMs, limits.sendMs, limits.receiveMs);
  DWORD responseMs = static_cast<DWORD>(limits.receiveMs);
  WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseMs, sizeof responseMs);
  // WinHttpSendRequest takes the total length as a DWORD, so bodies of 4 GB or more are refused
  // before anything is sent.
  if (body.size() > 0xFFFFFFFFULL) {
    SetLastError(ERROR_FILE_TOO_LARGE);
    return Failed(L"measuring the body");
  }
  std::wstring contentType = body.ContentTypeHeader();
  // The total length is declared up front so the body can then be streamed in pieces through
  // WinHttpWriteData; -1 lets WinHTTP measure the header string itself.
  if (!WinHttpSendRequest(request.get(), contentType.c_str(), static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0,
                          static_cast<DWORD>(body.size()), 0))
    return Failed(L"WinHttpSendRequest");
  std::wstring problem;
  bool sent = body.Write(
      [&](const char* data, size_t size) {
        DWORD written = 0;
        return WinHttpWriteData(request.get(), data, static_cast<DWORD>(size), &written) && written == size;
      },
      &problem);
  if (!sent) {
    // localProblem carries the disk reason, when Write gave one, alongside the WinHTTP error.
    HttpAnswer failed = Failed(L"WinHttpWriteData");
    failed.localProblem = problem;
    return failed;
  }
  if (!WinHttpReceiveResponse(request.get(), nullptr)) return Failed(L"WinHttpReceiveResponse");

  HttpAnswer answer;
  answer.answered = true;
  DWORD status = 0, size = sizeof status;
  // If the status query fails, status stays 0.
  WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
  answer.status = static_cast<int>(status);
  answer.retryAfterSeconds = ReadRetryAfter(request.get());
  for (;;) {
    char chunk[4096];
    DWORD read = 0;
    // The whole answer is drained even past the limit, and only the chunks that start below the
    // limit are kept.
    if (!WinHttpReadData(request.get(), chunk, sizeof chunk, &read) || read == 0) break;
    if (answer.body.size() < kMaxAnswerBody) answer.body.append(chunk, read);
  }
  // The last kept chunk can carry the body past 64 KB, so it is cut back here.
  if (answer.body.size() > kMaxAnswerBody) answer.body.resize(kMaxAnswerBody);
  return answer;
}

std::wstring DescribeFailure(const HttpAnswer& answer) {
  const wchar_t* what = L"no answer from the server";
  switch (answer.error) {
    case ERROR_WINHTTP_TIMEOUT: what = L"the server did not answer in time"; break;
    case ERROR_WINHTTP_CANNOT_CONNECT: what = L"the connection to the server could not be made"; break;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: what = L"the server's name could not be resolved"; break;
    case ERROR_WINHTTP_CONNECTION_ERROR: what = L"the connection was reset"; break;
    case ERROR_WINHTTP_SECURE_FAILURE: what = L"the secure connection failed (certificate)"; break;
    default: break;
  }
  // A disk problem takes precedence, and the WinHTTP text is then not used.
  if (!answer.localProblem.empty()) return answer.localProblem;
  return std::wstring(what) + L" (" + answer.failedStep + L" error " + std::to_wstring(answer.error) + L")";
}

}  // namespace delivery
