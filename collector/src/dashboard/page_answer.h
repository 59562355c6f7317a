#pragma once

#include <string>

#include "dashboard/html.h"
#include "dashboard/page_layout.h"

namespace collector::dashboard {

// What a page builder hands back to be sent.
struct PageAnswer {
  int status = 200;
  std::string title;
  Section section = Section::kGroups;
  Markup body;
};

}  // namespace collector::dashboard
