#pragma once

#include <httplib.h>

#include "dashboard/page_answer.h"
#include "storage.h"

namespace collector::dashboard {

// "/": crash groups, most frequent first, 50 a page. Query parameters: product,
// version, from and to (days, both included), page (from 1), signature (one group
// and its reports: the group's stable link).
PageAnswer GroupsPage(Storage& storage, const httplib::Request& request);

}  // namespace collector::dashboard
