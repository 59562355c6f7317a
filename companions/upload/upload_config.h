#pragma once
// Upload.ini beside Upload.dll: where the module sends what lands in its outbox.
//   [upload]
//   url=http://collector.example:8080/api/brennic   (none: nothing is sent)
//   timeoutSeconds=30                              (each step of a request)
// The file is read at every Send, so a product can set or change it while it runs.
#include <string>

struct UploadConfig {
  std::wstring url;
  unsigned timeoutSeconds = 30;
};

UploadConfig ReadUploadConfig(void* module);
