// Upload addresses as products write them, and the ones a typo makes: each is read
// exactly or refused with a reason, never guessed.
#include "upload_url.h"

#include <gtest/gtest.h>

#include "verdict.h"

namespace {

// Expected result for one address; host, port and path are checked only when ok is true.
struct UrlCase {
  const wchar_t* text;
  bool ok;
  bool https;
  const wchar_t* host;
  unsigned short port;
  const wchar_t* path;
};

TEST(UploadUrl, ReadsOrRefuses) {
  // Without a port, http gives 80 and https 443; the scheme matches in any case; with no path the
  // path is "/", and a bare query gets "/" before it; a fragment is dropped and brackets are taken
  // off an IPv6 host. Refused: no "://", another scheme, no host, an empty, zero, too large or
  // non-numeric port, a space in the host, user and password before @, an unclosed bracket and
  // empty text.
  const UrlCase cases[] = {
      {L"http://127.0.0.1:8080/api/minidump", true, false, L"127.0.0.1", 8080, L"/api/minidump"},
      {L"https://crash.example.org/submit?token=a%20b", true, true, L"crash.example.org", 443,
       L"/submit?token=a%20b"},
      {L"HTTP://Collector", true, false, L"Collector", 80, L"/"},
      {L"http://[::1]:9000/x#frag", true, false, L"::1", 9000, L"/x"},
      {L"http://host?q=1", true, false, L"host", 80, L"/?q=1"},
      {L"http//host/x", false, false, L"", 0, L""},
      {L"ftp://host/x", false, false, L"", 0, L""},
      {L"http://", false, false, L"", 0, L""},
      {L"http://host:/x", false, false, L"", 0, L""},
      {L"http://host:0/x", false, false, L"", 0, L""},
      {L"http://host:65536/x", false, false, L"", 0, L""},
      {L"http://host:80a/x", false, false, L"", 0, L""},
      {L"http://ho st/x", false, false, L"", 0, L""},
      {L"http://user:pw@host/x", false, false, L"", 0, L""},
      {L"http://[::1/x", false, false, L"", 0, L""},
      {L"", false, false, L"", 0, L""},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    delivery::UploadUrl url;
    std::wstring error;
    // A refusal must come with a non-empty reason; the fields of a refused url are not checked.
    ASSERT_EQ(c.ok, delivery::ParseUploadUrl(c.text, &url, &error)) << testing::PrintToString(error);
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(c.https, url.https);
    EXPECT_EQ(std::wstring(c.host), url.host);
    EXPECT_EQ(c.port, url.port);
    EXPECT_EQ(std::wstring(c.path), url.path);
  }
}

// No answer, 5xx, 408 and 429 mean try later; 200 and 201 deliver; the other 4xx here and a 302
// redirect are lasting refusals.
TEST(Verdict, OnlyTwoHundredsDeliverAndOnlyLastingRefusalsReject) {
  struct {
    bool answered;
    int status;
    delivery::Verdict verdict;
  } cases[] = {
      {false, 0, delivery::Verdict::kLater},     {true, 200, delivery::Verdict::kDelivered},
      {true, 201, delivery::Verdict::kDelivered}, {true, 500, delivery::Verdict::kLater},
      {true, 503, delivery::Verdict::kLater},     {true, 408, delivery::Verdict::kLater},
      {true, 429, delivery::Verdict::kLater},     {true, 400, delivery::Verdict::kRejected},
      {true, 401, delivery::Verdict::kRejected},  {true, 413, delivery::Verdict::kRejected},
      {true, 302, delivery::Verdict::kRejected},
  };
  for (const auto& c : cases) {
    delivery::HttpAnswer answer;
    answer.answered = c.answered;
    answer.status = c.status;
    EXPECT_EQ(c.verdict, delivery::Judge(answer)) << c.status;
  }
}

}  // namespace
