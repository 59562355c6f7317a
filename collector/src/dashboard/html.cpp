/*
 * Helpers that build page markup so that received text ends up escaped by default. Piece escapes
 * strings and passes Markup and numbers through as they are. Fill splices pieces into a pattern of
 * the server's own markup, and Trusted wraps each result as Markup. EscapeHtml serves Piece and
 * Breakable, while EncodeUrlPart serves QueryString.
 */
#include "dashboard/html.h"

namespace collector::dashboard {

Markup Trusted(std::string html) {
  Markup m;
  m.html_ = std::move(html);
  return m;
}

Piece::Piece(std::string_view text) : html_(EscapeHtml(text)) {}
Piece::Piece(const char* text) : html_(EscapeHtml(text)) {}
Piece::Piece(const std::string& text) : html_(EscapeHtml(text)) {}
Piece::Piece(const Markup& markup) : html_(markup.html()) {}
Piece::Piece(long long number) : html_(std::to_string(number)) {}
Piece::Piece(int number) : html_(std::to_string(number)) {}

Markup Fill(std::string_view pattern, std::initializer_list<Piece> pieces) {
  std::string out;
  auto next = pieces.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    // A "{}" with no piece left stays in the output literally, and pieces beyond the last "{}" are
    // dropped.
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && next != pieces.end()) {
      out += next->html();
      ++next;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return Trusted(std::move(out));
}

Markup Breakable(std::string_view text) {
  std::string out;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A colon counts only as the second of "::", so "a::b/c" becomes "a::<wbr>b/<wbr>c". Each
    // chunk is escaped before its <wbr> is added.
    bool joint = c == '/' || c == '\\' || c == ',' || c == '(' || (c == ':' && i > 0 && text[i - 1] == ':');
    if (!joint) continue;
    out += EscapeHtml(text.substr(start, i + 1 - start)) + "<wbr>";
    start = i + 1;
  }
  out += EscapeHtml(text.substr(start));
  return Trusted(std::move(out));
}

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string EncodeUrlPart(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                 c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high four bits, then the low four bits, become hex digits, so a space becomes "%20".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string QueryString(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // Empty values are skipped, so {a,"1"},{b,""},{c,"x y"} gives "?a=1&c=x%20y".
    if (value.empty()) continue;
    out += out.empty() ? "?" : "&";
    out += EncodeUrlPart(name) + "=" + EncodeUrlPart(value);
  }
  return out;
}

}  // namespace collector::dashboard
