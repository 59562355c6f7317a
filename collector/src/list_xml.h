#pragma once

#include <map>
#include <string>
#include <vector>

namespace collector {

using XmlAttributes = std::map<std::string, std::string>;

struct ListXml {
  XmlAttributes root;
  std::vector<XmlAttributes> items;
};

// Reads the flat lists the upload library writes: one root element with attributes,
// holding empty elements named `item` with attributes. Entities are decoded; other
// elements are skipped. False when the root is missing or a tag is broken.
bool ParseListXml(const std::string& text, const std::string& root, const std::string& item, ListXml& out);

}  // namespace collector
