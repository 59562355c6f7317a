#pragma once

#include <string>

#include "dashboard/html.h"

namespace collector::dashboard {

enum class Section { kGroups, kBrennic };

// A whole document: head with the stylesheet, the navigation bar, the body.
std::string PageDocument(const std::string& title, Section section, const Markup& body);

// "2026-12-13T04:00:00.123Z" as "2026-12-13 04:00:00", the full text on hover.
Markup ShownTime(const std::string& stored);

}  // namespace collector::dashboard
