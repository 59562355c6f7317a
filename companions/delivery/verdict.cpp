#include "verdict.h"

namespace delivery {

Verdict Judge(const HttpAnswer& answer) {
  if (!answer.answered) return Verdict::kLater;
  int status = answer.status;
  if (status >= 200 && status < 300) return Verdict::kDelivered;
  if (status >= 500 || status == 408 || status == 429) return Verdict::kLater;
  // 1xx and 3xx are not a place for the report either: WinHTTP follows redirects
  // itself, so one that reaches here leads nowhere usable.
  return Verdict::kRejected;
}

}  // namespace delivery
