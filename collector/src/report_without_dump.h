#pragma once

#include <string>

#include "records.h"

namespace collector {

// The result for a report sent without a dump: nothing to walk, so it is done at
// once and grouped by its kind, named from the report's JSON decoding when the
// client sent one ("(user abort)"), else by the kind number ("(kind 2)").
ProcessResult ResultWithoutDump(const std::string& report_json, const std::string& kind);

}  // namespace collector
