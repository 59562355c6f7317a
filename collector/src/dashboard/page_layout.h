#pragma once

#include <string>

#include "dashboard/html.h"

namespace collector::dashboard {

enum class Section { kGroups, kBrennic };

// A whole document: head with the stylesheet, the navigation bar, the body.
std::string PageDocument(const std::string& title, Section section, const Markup& body);

// A stored time as "2026-12-13 04:00:00" (see ReadableTime), the full text on hover.
Markup ShownTime(const std::string& stored, bool with_fraction = false);

}  // namespace collector::dashboard
