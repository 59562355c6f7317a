#pragma once
// What an answer means for the report: gone, kept for later, or refused for good.
#include "http_post.h"

namespace delivery {

enum class Verdict {
  kDelivered,  // 2xx: the collector has it
  kLater,      // no answer, 5xx, 408, 429: the server may take it later
  kRejected,   // any other status: sending it again would be refused again
};

Verdict Judge(const HttpAnswer& answer);

}  // namespace delivery
