#pragma once
// A multipart/form-data body (RFC 7578): text fields and file parts, in the order
// added. The boundary is chosen when the body is finished, so that it occurs in no
// part's content.
#include <string>
#include <vector>

namespace delivery {

class MultipartBody {
 public:
  // name and value in UTF-8.
  void AddField(const std::string& name, const std::string& value);
  void AddFile(const std::string& name, const std::string& fileName, const std::string& content,
               const std::string& contentType = "application/octet-stream");

  // The whole body; boundary() is valid afterwards.
  std::string Finish();
  std::string boundary() const { return boundary_; }
  std::wstring ContentTypeHeader() const;

 private:
  struct Part {
    std::string name, fileName, contentType, content;
    bool file = false;
  };
  std::vector<Part> parts_;
  std::string boundary_;
};

}  // namespace delivery
