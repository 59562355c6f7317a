/*
 * Scans flat XML text tag by tag without building a tree. Each "<...>" is cut out, and
 * declarations, comments and closing tags are skipped. The remaining tags are split by ParseTag
 * into a name and an attribute map, whose values pass through DecodeEntities. ParseListXml keeps
 * the attributes of the first root element and of each item element after it. Text between tags is
 * ignored.
 */
#include "list_xml.h"

#include <cstdlib>

namespace collector {
namespace {

// Encodes one code point as 1 to 4 UTF-8 bytes. For example, 0xE9 is below 0x800 and becomes C3
// A9. Values of 0x110000 and above produce nothing.
void AppendUtf8(unsigned long cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x110000) {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string DecodeEntities(const std::string& text) {
  static const std::pair<const char*, char> kNamed[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    size_t semi = text[i] == '&' ? text.find(';', i) : std::string::npos;
    // An '&' with no ';' within the next 10 characters is kept as literal text.
    if (semi == std::string::npos || semi - i > 10) {
      out += text[i];
      continue;
    }
    std::string name = text.substr(i + 1, semi - i - 1);
    bool known = false;
    // Handles numeric references: "&#233;" and "&#xE9;" both decode to U+00E9. A number strtoul
    // cannot read becomes 0 and is appended as a NUL byte.
    if (name.size() > 1 && name[0] == '#') {
      bool hex = name[1] == 'x' || name[1] == 'X';
      AppendUtf8(std::strtoul(name.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10), out);
      known = true;
    }
    for (const auto& [entity, c] : kNamed)
      if (name == entity) out += c, known = true;
    // Unknown names such as "&nbsp;" are copied through unchanged, including the ';'.
    if (!known) out += text.substr(i, semi - i + 1);
    i = semi;
  }
  return out;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Parses `name a="1" b='2' /` (the inside of a tag); false on a broken attribute.
bool ParseTag(const std::string& inside, std::string& name, XmlAttributes& attributes) {
  size_t i = 0;
  while (i < inside.size() && !IsSpace(inside[i]) && inside[i] != '/') name += inside[i++];
  for (;;) {
    while (i < inside.size() && (IsSpace(inside[i]) || inside[i] == '/')) ++i;
    if (i >= inside.size()) return !name.empty();
    size_t eq = inside.find('=', i);
    // Each attribute needs '=' followed by a quoted value. A bare word or an unclosed quote fails
    // the whole tag.
    if (eq == std::string::npos || eq + 1 >= inside.size()) return false;
    std::string key = inside.substr(i, eq - i);
    while (!key.empty() && IsSpace(key.back())) key.pop_back();
    size_t q = eq + 1;
    while (q < inside.size() && IsSpace(inside[q])) ++q;
    if (q >= inside.size() || (inside[q] != '"' && inside[q] != '\'')) return false;
    size_t close = inside.find(inside[q], q + 1);
    if (close == std::string::npos) return false;
    // A repeated attribute keeps its last value.
    attributes[key] = DecodeEntities(inside.substr(q + 1, close - q - 1));
    i = close + 1;
  }
}

}  // namespace

bool ParseListXml(const std::string& text, const std::string& root, const std::string& item, ListXml& out) {
  bool saw_root = false;
  size_t pos = 0;
  for (;;) {
    size_t open = text.find('<', pos);
    if (open == std::string::npos) return saw_root;
    size_t close = text.find('>', open);
    // An unclosed '<' fails the parse, even after the root has been seen.
    if (close == std::string::npos) return false;
    std::string inside = text.substr(open + 1, close - open - 1);
    pos = close + 1;
    // Skips "<?...", "<!..." and closing tags.
    if (inside.empty() || inside[0] == '?' || inside[0] == '!' || inside[0] == '/') continue;
    std::string name;
    XmlAttributes attributes;
    if (!ParseTag(inside, name, attributes)) return false;
    // Items before the root, and any second root element, are ignored.
    if (name == root && !saw_root) {
      out.root = std::move(attributes);
      saw_root = true;
    } else if (name == item && saw_root) {
      out.items.push_back(std::move(attributes));
    }
  }
}

}  // namespace collector
