#pragma once

#include <libdwarf/libdwarf.h>

#include <string>

namespace symbols {

// libdwarf's reader of one file, closed with the object. libdwarf reads the DWARF
// sections of a PE itself (its PE loader maps them at their virtual addresses), so
// addresses it reports are image base + RVA, as in an ELF file's DWARF.
class DwarfSession {
 public:
  DwarfSession() = default;
  DwarfSession(const DwarfSession&) = delete;
  DwarfSession& operator=(const DwarfSession&) = delete;
  ~DwarfSession();

  // DW_DLV_NO_ENTRY (the file has no DWARF) is no error: dbg() stays null.
  bool Open(const std::string& path, std::string& error);
  Dwarf_Debug dbg() const { return dbg_; }

 private:
  Dwarf_Debug dbg_ = nullptr;
};

}  // namespace symbols
