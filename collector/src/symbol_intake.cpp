/*
 * Turns a multipart upload into stored symbols. It takes the symbol_file part, hands its bytes and
 * file name to the SymbolStore, and maps the store's result to an outcome: rejected input becomes
 * a bad request, and a folder that cannot be written becomes unavailable.
 */
#include "symbol_intake.h"

#include "log_line.h"

namespace collector {

const char kSymbolPart[] = "symbol_file";

ServiceResult SymbolIntake::Submit(const Upload& upload) {
  const UploadedFile* file = upload.File(kSymbolPart);
  if (!file) return {Outcome::kBadRequest, "", std::string("no part named ") + kSymbolPart};
  symbols::SymbolIdentity identity;
  std::string error;
  switch (store_.Store(file->content, file->filename, identity, error)) {
    case SymbolStore::Result::kStored: break;
    case SymbolStore::Result::kRejected: return {Outcome::kBadRequest, "", error};
    case SymbolStore::Result::kFailed: return {Outcome::kUnavailable, "", error};
  }
  // The code file and code id are logged only when the symbol file named a code file.
  LogLine("symbols stored for " + identity.debug_file + " " + identity.debug_id +
          (identity.code_file.empty() ? "" : " (" + identity.code_file + " " + identity.code_id + ")"));
  return {Outcome::kStored, identity.debug_file + "/" + identity.debug_id, ""};
}

}  // namespace collector
