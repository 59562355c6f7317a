#pragma once
// A multipart/form-data body (RFC 7578): text fields and file parts, in the order
// added. Files on disk are not loaded: the body is written out in pieces, so a
// full-memory dump of hundreds of MB costs a buffer, not its size in memory.
#include <functional>
#include <string>
#include <vector>

namespace delivery {

class MultipartBody {
 public:
  // name and value in UTF-8.
  void AddField(const std::string& name, const std::string& value);
  void AddFile(const std::string& name, const std::string& fileName, const std::string& content,
               const std::string& contentType = "application/octet-stream");
  // The file is read when the body is written; its size is taken by Finish.
  void AddFileFromDisk(const std::string& name, const std::string& fileName, const std::wstring& path,
                       const std::string& contentType = "application/octet-stream");

  // Chooses the boundary and measures the body. False (with the reason) when a file
  // cannot be seen.
  bool Finish(std::wstring* error);
  unsigned long long size() const { return size_; }
  std::wstring ContentTypeHeader() const;

  // Hands the body to `write` in pieces, in order. False when a file cannot be read
  // whole (with the reason) or `write` refuses.
  bool Write(const std::function<bool(const char*, size_t)>& write, std::wstring* error) const;

 private:
  struct Part {
    std::string name, fileName, contentType, content;
    std::wstring path;  // read from disk when set
    unsigned long long size = 0;
    bool file = false;
  };
  std::string Head(const Part& part) const;
  std::vector<Part> parts_;
  std::string boundary_;
  unsigned long long size_ = 0;
};

}  // namespace delivery
