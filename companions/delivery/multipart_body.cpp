#include "multipart_body.h"

#include <windows.h>

namespace delivery {

namespace {

// Names and file names go into a quoted header value: quotes, backslashes and line
// breaks would end it early or start another header.
std::string QuotedHeaderValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\' || c == '\r' || c == '\n') out += '_';
    else out += c;
  }
  return out;
}

}  // namespace

void MultipartBody::AddField(const std::string& name, const std::string& value) {
  parts_.push_back({name, "", "", value, false});
}

void MultipartBody::AddFile(const std::string& name, const std::string& fileName, const std::string& content,
                            const std::string& contentType) {
  parts_.push_back({name, fileName, contentType, content, true});
}

std::string MultipartBody::Finish() {
  static LONG counter = 0;
  for (unsigned round = 0;; ++round) {
    char text[80];
    _snprintf_s(text, sizeof text, _TRUNCATE, "----QuorvelBoundary%08lx%08lx%04lx%u", GetCurrentProcessId(),
                GetTickCount(), static_cast<unsigned long>(InterlockedIncrement(&counter)), round);
    boundary_ = text;
    bool clash = false;
    for (const Part& part : parts_) clash = clash || part.content.find(boundary_) != std::string::npos;
    if (!clash) break;
  }
  std::string body;
  for (const Part& part : parts_) {
    body += "--" + boundary_ + "\r\nContent-Disposition: form-data; name=\"" + QuotedHeaderValue(part.name) + "\"";
    if (part.file)
      body += "; filename=\"" + QuotedHeaderValue(part.fileName) + "\"\r\nContent-Type: " + part.contentType;
    body += "\r\n\r\n" + part.content + "\r\n";
  }
  body += "--" + boundary_ + "--\r\n";
  return body;
}

std::wstring MultipartBody::ContentTypeHeader() const {
  return L"Content-Type: multipart/form-data; boundary=" + std::wstring(boundary_.begin(), boundary_.end());
}

}  // namespace delivery
