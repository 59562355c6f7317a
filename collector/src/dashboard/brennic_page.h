#pragma once

#include <httplib.h>

#include "dashboard/page_answer.h"
#include "storage.h"

namespace collector::dashboard {

// "/brennic": error events per client, newest first, and the virus counts merged
// across clients. Query parameters: error (an error id), client (one client).
PageAnswer BrennicPage(Storage& storage, const httplib::Request& request);

}  // namespace collector::dashboard
