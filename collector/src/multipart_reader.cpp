/*
 * Reads a multipart/form-data body through the httplib content reader, collecting each part's
 * header and bytes in arrival order, then sorting the parts into plain fields and files. One byte
 * total and one deadline cover the whole body, so a chunk that crosses either cap stops the read
 * at once.
 */
#include "multipart_reader.h"

namespace collector {

BodyStatus ReadMultipart(const httplib::Request& request, const httplib::ContentReader& reader,
                         const BodyLimits& limits, Upload& upload) {
  if (!request.is_multipart_form_data()) return BodyStatus::kNotMultipart;
  auto deadline = std::chrono::steady_clock::now() + limits.deadline;
  size_t total = 0;
  BodyStatus status = BodyStatus::kOk;
  struct Part {
    std::string name, filename, content_type, content;
  };
  std::vector<Part> parts;
  bool read = reader(
      [&](const httplib::MultipartFormData& header) {
        parts.push_back({header.name, header.filename, header.content_type, {}});
        return true;
      },
      [&](const char* data, size_t length) {
        // Counted across all parts: with max_bytes 100, chunks of 60 and 50 end the read at the
        // second.
        total += length;
        if (total > limits.max_bytes) {
          status = BodyStatus::kTooLarge;
          return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
          status = BodyStatus::kTooSlow;
          return false;
        }
        // Bytes that arrive before any part header are dropped.
        if (!parts.empty()) parts.back().content.append(data, length);
        return true;
      });
  // A cap that stopped the read is reported ahead of the generic malformed answer.
  if (status != BodyStatus::kOk) return status;
  if (!read || parts.empty()) return BodyStatus::kMalformed;
  for (auto& part : parts) {
    // A file part carries a file name or a content type; a plain field neither.
    if (part.filename.empty() && part.content_type.empty())
      upload.fields.emplace(part.name, std::move(part.content));
    else
      upload.files.push_back({part.name, part.filename, std::move(part.content)});
  }
  return BodyStatus::kOk;
}

}  // namespace collector
