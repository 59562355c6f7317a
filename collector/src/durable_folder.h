#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace collector {

struct FileToStore {
  std::string name;  // already a safe file name
  const std::string* content;
};

// Writes a report's files under <root>/incoming/<id>, syncs each and then moves the
// folder to <root>/<area>/<id[0..1]>/<id> in one rename, so a report folder is either
// complete or absent. On failure nothing is left and the errno text is returned.
bool StoreFolder(const std::string& root, const std::string& area, const std::string& id,
                 const std::vector<FileToStore>& files, std::string& error);

// Where StoreFolder put a report's files.
std::string StoredFolderPath(const std::string& root, const std::string& area, const std::string& id);

void RemoveStoredFolder(const std::string& root, const std::string& area, const std::string& id);

// Removes folders under <root>/incoming older than max_age: uploads cut short by a
// crash or power loss. Younger ones may belong to another collector writing now.
void RemoveStaleIncoming(const std::string& root, std::chrono::seconds max_age);

// The name a client's file is kept under: its last path element, characters outside
// [A-Za-z0-9._-] replaced, no leading dot, never empty.
std::string SafeFileName(const std::string& name);

}  // namespace collector
