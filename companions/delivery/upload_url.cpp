/*
 * Turns an upload address into its scheme, host, port and path, refusing rather than guessing. The
 * scheme fixes the default port, and control characters and user info are refused. The authority
 * is then split into either a bracketed IPv6 host or a name with an optional port, and each host
 * character is checked. Every failure writes a reason to *error and leaves *out untouched, since
 * the result is built in a local and copied out only at the end.
 */
#include "upload_url.h"

namespace delivery {

namespace {

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
  size_t length = wcslen(prefix);
  return text.size() >= length && _wcsnicmp(text.c_str(), prefix, length) == 0;
}

bool HostCharacter(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'.';
}

}  // namespace

bool ParseUploadUrl(const std::wstring& text, UploadUrl* out, std::wstring* error) {
  UploadUrl url;
  std::wstring rest;
  if (StartsWithNoCase(text, L"http://")) {
    rest = text.substr(7);
    url.port = 80;
  } else if (StartsWithNoCase(text, L"https://")) {
    rest = text.substr(8);
    url.https = true;
    url.port = 443;
  } else {
    *error = L"the address must start with http:// or https://";
    return false;
  }
  for (wchar_t c : rest) {
    if (c <= L' ' || c == 0x7F) {
      *error = L"the address holds a space or a control character";
      return false;
    }
  }
  size_t pathStart = rest.find_first_of(L"/?#");
  std::wstring authority = rest.substr(0, pathStart);
  url.path = pathStart == std::wstring::npos ? L"/" : rest.substr(pathStart);
  if (!url.path.empty() && url.path[0] != L'/') url.path = L"/" + url.path;
  size_t fragment = url.path.find(L'#');
  // A fragment is not part of the request, so it is cut from the path while any query before it
  // stays.
  if (fragment != std::wstring::npos) url.path.erase(fragment);
  if (authority.find(L'@') != std::wstring::npos) {
    *error = L"user names and passwords in the address are not supported";
    return false;
  }

  std::wstring portText;
  if (!authority.empty() && authority[0] == L'[') {
    size_t close = authority.find(L']');
    if (close == std::wstring::npos) {
      *error = L"the IPv6 address has no closing ]";
      return false;
    }
    // The brackets are dropped; "[]" leaves an empty host, which the empty-host check below
    // refuses.
    url.host = authority.substr(1, close - 1);
    std::wstring after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != L':') {
        *error = L"unexpected text after the IPv6 address";
        return false;
      }
      portText = after.substr(1);
      if (portText.empty()) {
        *error = L"the port is empty";
        return false;
      }
    }
    for (wchar_t c : url.host) {
      if (!(c == L':' || c == L'.' || (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'))) {
        *error = L"the IPv6 address holds a character it cannot have";
        return false;
      }
    }
  } else {
    size_t colon = authority.find(L':');
    url.host = authority.substr(0, colon);
    if (colon != std::wstring::npos) {
      portText = authority.substr(colon + 1);
      if (portText.empty()) {
        *error = L"the port is empty";
        return false;
      }
    }
    for (wchar_t c : url.host) {
      if (!HostCharacter(c)) {
        *error = L"the host name holds a character it cannot have";
        return false;
      }
    }
  }
  if (url.host.empty()) {
    *error = L"the address names no host";
    return false;
  }
  if (!portText.empty()) {
    unsigned long port = 0;
    for (wchar_t c : portText) {
      // The bound is checked before each digit is added, so the value stops growing once past
      // 65535; the check after the loop catches a last digit that goes over, as in "65536", and a
      // port of 0.
      if (c < L'0' || c > L'9' || port > 65535) {
        *error = L"the port is not a number from 1 to 65535";
        return false;
      }
      port = port * 10 + static_cast<unsigned long>(c - L'0');
    }
    if (port == 0 || port > 65535) {
      *error = L"the port is not a number from 1 to 65535";
      return false;
    }
    url.port = static_cast<unsigned short>(port);
  }
  *out = url;
  return true;
}

std::wstring DescribeMalformedUrl(const std::wstring& text, const std::wstring& error) {
  return L"the upload address \"" + text + L"\" is malformed: " + error;
}

}  // namespace delivery
