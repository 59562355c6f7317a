#pragma once
// Sending error events through the upload module, as reports of type "RunState".
#include "errorlist/error_list.h"

// One event at once (VrelQuorvel with sendNow): its id and info as HV_ErrorID and
// HV_Info, with the report archive attached when the packing program ends within
// 60 s. No file is deleted. Returns 1.
int SendErrorRecord(ErrorRecord record);

// This process's list (DealWithList bit 0): HV_ErrorID "0", and either the list file
// itself (archive 0) or the report archive (archive non-zero, no time limit), as
// HV_Info and attachment. Holds the list's lock throughout: first every event taken
// in so far is written, then the file is taken from every writer, sent, and deleted
// after the report was released; events taken in meanwhile wait in the queue for the
// next file. Without the module or a report object nothing is sent or deleted; a
// file that another process is writing is left for the next send. With the archive
// the list file is not touched: errortime has moved it into the archive. Returns 1.
int SendErrorList(CErrorList& list, int archive);

// The errortime command: moves every list file of the product's executables into
// the staging folder and sends the report archive through SendErrorList. A file is
// moved whole or not at all; one that is being written, or whose name is taken in
// the staging folder, stays where it is for the next run. Nothing is sent when there
// is no list file. Returns 1.
int SendStoredErrorLists(CErrorList& list);
