#pragma once

#include <httplib.h>

#include <chrono>

#include "upload.h"

namespace collector {

struct BodyLimits {
  size_t max_bytes;
  std::chrono::seconds deadline;  // for the whole body, against clients that trickle
};

enum class BodyStatus { kOk, kNotMultipart, kMalformed, kTooLarge, kTooSlow };

// Streams a multipart/form-data body into fields and file parts, counting bytes
// and time as they arrive so that neither cap waits for the end of the body.
BodyStatus ReadMultipart(const httplib::Request& request, const httplib::ContentReader& reader,
                         const BodyLimits& limits, Upload& upload);

}  // namespace collector
