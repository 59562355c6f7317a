#pragma once

#include <optional>
#include <string>

namespace collector::dashboard {

// Days as "YYYY-MM-DD" in UTC, the prefix of every stored time ("...T04:00:00.000Z").

// The same day when the text is a real calendar day in that form, else nothing.
std::optional<std::string> ValidDay(const std::string& text);
std::string AddDays(const std::string& day, int days);  // day must be valid
std::string Today();

}  // namespace collector::dashboard
