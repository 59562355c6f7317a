/*
 * Wraps one libdwarf handle: Open fills it from a path, and the destructor finishes whatever
 * handle is left.
 */
#include "dwarf_session.h"

namespace symbols {

DwarfSession::~DwarfSession() {
  if (dbg_) dwarf_finish(dbg_, nullptr);
}

bool DwarfSession::Open(const std::string& path, std::string& error) {
  Dwarf_Error err = nullptr;
  int rc = dwarf_init_path(path.c_str(), nullptr, 0, DW_DLC_READ, DW_GROUPNUMBER_ANY, nullptr, nullptr, &dbg_,
                           nullptr, 0, nullptr, &err);
  if (rc == DW_DLV_ERROR) {
    error = std::string("libdwarf cannot read the file: ") + dwarf_errmsg(err);
    // The message is copied before the error is freed, and clearing dbg_ keeps dbg() and the
    // destructor off a failed handle.
    dwarf_dealloc_error(nullptr, err);
    dbg_ = nullptr;
    return false;
  }
  if (rc == DW_DLV_NO_ENTRY) dbg_ = nullptr;
  return true;
}

}  // namespace symbols
