#pragma once
// The error-list writer: the pass that appends queued events to this process's list
// file. It runs on the queue's worker thread, or on a sender's or the unloading
// thread through BackgroundQueue::RunPass, always with queueMutex held.
//
// The file, as the product's readers expect it (list_format.h): entries go before
// the closing element, which is written again after them, so the file is a whole
// list after every pass. A pass writes all of its batch or none of it: when a write
// fails (a full disk) the file is cut back to where the pass started and the batch
// stays queued; when its thread was ended midway, the next pass cuts the file back
// first. A file that a send took away comes back through OPEN_ALWAYS and gets its
// opening element again.
#include "errorlist/error_list.h"
