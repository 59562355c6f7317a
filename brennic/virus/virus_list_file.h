#pragma once
#include "virus/virus_list.h"

// Moves the whole counts table into the virus-list file at listPath:
//   <virlist cid="IDENTIFIER">
//   <vir name="NAME" md5="MD5" num="N"/>     one line per entry (list_line.h)
//   </virlist>
// every line ended by CR LF, in the thread's ANSI code page.
//
// A list file already there has not been sent (a sent one is deleted): its counts
// are read back and come first, the table's are added in, so a flush never drops
// what an earlier one wrote; lines that cannot be read as entries are left out. The
// new list is written under another name and then replaces the old one, so a failed
// write leaves the old list and the table as they were. In the same locked step the
// store file that the table stood for is deleted (virus_store.h).
//
// Returns 0 when the file was written (the table is then empty), 1 when the lock was
// not had, there was nothing to write (no table rows, no readable unsent ones), the
// unsent list could not be read, or the new list could not be written (nothing
// changed).
int WriteVirusList(CVirusList& list);
