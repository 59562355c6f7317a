#pragma once
#include "errorlist/error_list.h"

// The queued path of VrelQuorvel: stamps the event with the UTC time and hands it to
// the writer's queue, which starts a writer when none runs. Never waits, and drops
// the event only when the heap cannot hold it. Null texts are taken as "".
void QueueErrorEvent(CErrorList& list, const wchar_t* id, const wchar_t* info);
