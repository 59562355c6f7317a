#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace collector::dashboard {

// Text that is already safe to put into a page. Only Fill and the helpers below make
// it, so anything a client sent reaches a page escaped, whatever the page's code does.
class Markup {
 public:
  Markup() = default;
  const std::string& html() const { return html_; }
  bool empty() const { return html_.empty(); }
  Markup& operator+=(const Markup& more) {
    html_ += more.html_;
    return *this;
  }

 private:
  friend Markup Trusted(std::string html);
  std::string html_;
};

// For markup written in the server's own code (never for received text).
Markup Trusted(std::string html);

// One value put into a pattern: text is escaped, markup goes in as it is.
class Piece {
 public:
  Piece(std::string_view text);    // NOLINT: implicit so patterns read naturally
  Piece(const char* text);         // NOLINT
  Piece(const std::string& text);  // NOLINT
  Piece(const Markup& markup);     // NOLINT
  Piece(long long number);         // NOLINT
  Piece(int number);               // NOLINT
  const std::string& html() const { return html_; }

 private:
  std::string html_;
};

// Replaces each "{}" in the pattern (the server's own markup) by the next piece.
Markup Fill(std::string_view pattern, std::initializer_list<Piece> pieces);

// Escaped text in which a long name may break after "/", "\\", "::", "," or "(" (a
// <wbr> there), so paths and C++ names wrap at their joints, not in mid-word.
Markup Breakable(std::string_view text);

// & < > " ' as entities: safe between tags and inside quoted attribute values.
std::string EscapeHtml(std::string_view text);

// Percent-encodes everything outside the unreserved characters of a URL.
std::string EncodeUrlPart(std::string_view text);

// "?a=1&b=2" from the pairs whose value is not empty; "" when none is.
std::string QueryString(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace collector::dashboard
