#pragma once
// One entry line of the virus-list file, written and read back:
//   <vir name="NAME" md5="MD5" num="N"/>
// Names and digests are escaped at intake, but a row read from a damaged store file
// (or cut mid-entity at intake) may hold anything; the line is made well-formed on
// the way out, so every list file stays XML.
#include <string>

#include "virus/virus_entry.h"

// A field's text (up to its terminator or its 64 bytes), from the thread's ANSI code
// page, made safe in a double-quoted attribute value: "<", ">" and the double quote
// become entities, an "&" that does not start a well-formed entity becomes "&amp;",
// and characters XML cannot carry (controls, unpaired surrogates, U+FFFE, U+FFFF)
// are dropped. Text that is already escaped passes unchanged.
std::wstring ListFieldText(const char (&field)[kVirusTextBytes]);

// The entry line, CR LF included.
std::wstring ListEntryLine(const VirusEntry& entry);

// Reads an entry line in the file's encoding (no line end). False for any other
// line. A value longer than its field is cut at the last entity boundary that fits.
bool ParseListEntryLine(const std::string& line, VirusEntry& entry);
