/*
 * Builds a multipart/form-data body in two phases. Parts are collected first; then Finish picks a
 * boundary and sums the exact byte count, and only after that may ContentTypeHeader and Write be
 * used. Write emits the same bytes Finish measured: each part as head, content and CRLF, then the
 * closing boundary, so the size can be declared as the content length. Disk files are streamed
 * through a 64 KB buffer.
 */
#include "multipart_body.h"

#include <windows.h>

#include "delivery_files.h"
#include "platform/unique_handle.h"
#include "random_id.h"

namespace delivery {

namespace {

// Names and file names go into a quoted header value: quotes, backslashes and line
// breaks would end it early or start another header.
std::string QuotedHeaderValue(const std::string& text) {
  std::string out;
  // Each such character becomes an underscore, so the value keeps its length.
  for (char c : text) out += (c == '"' || c == '\\' || c == '\r' || c == '\n') ? '_' : c;
  return out;
}

// 128 random bits: a file's bytes, which are not searched, hold it by chance only.
std::string RandomBoundary() { return "----QuorvelBoundary" + NewGuid(); }

const char kLineEnd[] = "\r\n";

}  // namespace

void MultipartBody::AddField(const std::string& name, const std::string& value) {
  Part part;
  part.name = name;
  part.content = value;
  parts_.push_back(part);
}

void MultipartBody::AddFile(const std::string& name, const std::string& fileName, const std::string& content,
                            const std::string& contentType) {
  Part part;
  part.name = name;
  part.fileName = fileName;
  part.contentType = contentType;
  part.content = content;
  part.file = true;
  parts_.push_back(part);
}

void MultipartBody::AddFileFromDisk(const std::string& name, const std::string& fileName, const std::wstring& path,
                                    const std::string& contentType) {
  // The part starts with empty content; the path set next makes Finish and Write use the file
  // instead.
  AddFile(name, fileName, "", contentType);
  parts_.back().path = path;
}

std::string MultipartBody::Head(const Part& part) const {
  std::string head = "--" + boundary_ + "\r\nContent-Disposition: form-data; name=\"" + QuotedHeaderValue(part.name) + "\"";
  if (part.file)
    head += "; filename=\"" + QuotedHeaderValue(part.fileName) + "\"\r\nContent-Type: " + part.contentType;
  return head + "\r\n\r\n";
}

bool MultipartBody::Finish(std::wstring* error) {
  // New boundaries are drawn until none occurs in the in-memory content of any part.
  for (bool clash = true; clash;) {
    boundary_ = RandomBoundary();
    clash = false;
    for (const Part& part : parts_) clash = clash || part.content.find(boundary_) != std::string::npos;
  }
  size_ = 0;
  for (Part& part : parts_) {
    if (!part.path.empty() && !FileSizeOf(part.path, &part.size)) {
      *error = L"the file " + part.path + L" cannot be read (error " + std::to_wstring(GetLastError()) + L")";
      return false;
    }
    // Parts from disk keep the size measured above, which Write later reads as an exact count.
    if (part.path.empty()) part.size = part.content.size();
    // Each part costs its head, its content and the CRLF after it; for example, a 10-byte field
    // with a 100-byte head adds 112.
    size_ += Head(part).size() + part.size + 2;
  }
  size_ += boundary_.size() + 6;  // "--" boundary "--\r\n"
  return true;
}

std::wstring MultipartBody::ContentTypeHeader() const {
  return L"Content-Type: multipart/form-data; boundary=" + std::wstring(boundary_.begin(), boundary_.end());
}

bool MultipartBody::Write(const std::function<bool(const char*, size_t)>& write, std::wstring* error) const {
  for (const Part& part : parts_) {
    std::string head = Head(part);
    if (!write(head.data(), head.size())) return false;
    if (part.path.empty()) {
      if (!part.content.empty() && !write(part.content.data(), part.content.size())) return false;
    } else {
      UniqueFileHandle file(CreateFileW(part.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
      if (!file) {
        *error = L"the file " + part.path + L" cannot be opened (error " + std::to_wstring(GetLastError()) + L")";
        return false;
      }
      std::vector<char> buffer(64 * 1024);
      unsigned long long left = part.size;
      bool read_ok = true, written = true;
      while (read_ok && written && left > 0) {
        DWORD want = static_cast<DWORD>(left < buffer.size() ? left : buffer.size()), read = 0;
        // The size was promised in Content-Length: a file that shrank since cannot
        // be sent as measured.
        read_ok = ReadFile(file.get(), buffer.data(), want, &read, nullptr) && read == want;
        written = read_ok && write(buffer.data(), read);
        // left only falls by what was handed on, and the loop ends on the first short read or
        // refused write.
        left -= written ? read : 0;
      }
      if (!read_ok) *error = L"the file " + part.path + L" changed while it was sent";
      if (!read_ok || !written) return false;
    }
    // Every part, field or file, ends with CRLF before the next boundary line.
    if (!write(kLineEnd, 2)) return false;
  }
  std::string tail = "--" + boundary_ + "--\r\n";
  return write(tail.data(), tail.size());
}

}  // namespace delivery
