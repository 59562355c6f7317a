#pragma once
// An upload address as WinHTTP needs it, read strictly: a cut or guessed address
// would send reports to the wrong place, so anything doubtful is refused with the
// reason.
#include <windows.h>

#include <string>

namespace delivery {

struct UploadUrl {
  bool https = false;
  std::wstring host;     // name, IPv4 address, or [IPv6] without the brackets
  unsigned short port = 0;
  std::wstring path;     // from the first "/", query included; "/" when absent
};

// "http://host[:port][/path]" or "https://..."; false with the reason in *error.
bool ParseUploadUrl(const std::wstring& text, UploadUrl* out, std::wstring* error);

// What the senders write where a person looks when an address was refused:
// the upload address "<text>" is malformed: <error>
std::wstring DescribeMalformedUrl(const std::wstring& text, const std::wstring& error);

}  // namespace delivery
