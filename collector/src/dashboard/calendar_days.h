#pragma once

#include <optional>
#include <string>
#include <vector>

namespace collector::dashboard {

// Days as "YYYY-MM-DD" in UTC, the prefix of every stored time ("...T04:00:00.000Z").

// The same day when the text is a real calendar day in that form, else nothing.
std::optional<std::string> ValidDay(const std::string& text);
std::string AddDays(const std::string& day, int days);  // day must be valid
std::string Today();

// The runs of digits in a time as numbers: "2026-12-13 1:2:10" gives 2026 12 13 1 2 10,
// so times written with or without leading zeros compare and print alike.
std::vector<long long> DigitRuns(const std::string& text);

// "2026-12-13 01:02:10" from a stored time in either form (with_fraction: and its
// ".026" where it has one); other text as it is.
std::string ReadableTime(const std::string& text, bool with_fraction = false);

}  // namespace collector::dashboard
