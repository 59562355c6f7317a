#include "report/file_list.h"

#include <cstring>

#include "platform/format_text.h"

namespace {

constexpr size_t kPathCapacity = 260;

}  // namespace

// The list and its count as the library laid them out. The count in the file is
// bounded by the capacity: other processes can write into the named mapping.
FileEntry* FileList::Entries(ReportFile* view, uint32_t* count) const {
  uint8_t* base = reinterpret_cast<uint8_t*>(view);
  uint32_t stored = view->fileCount;
  *count = stored < capacity_ ? stored : capacity_;
  return reinterpret_cast<FileEntry*>(base + offset_);
}

HRESULT FileList::Add(ReportFile* view, const wchar_t* path, DWORD value1, DWORD value2) const {
  if (path == nullptr) return E_INVALIDARG;
  // A list without room keeps nothing, and says so.
  if (capacity_ == 0) return S_FALSE;
  uint32_t count = 0;
  FileEntry* list = Entries(view, &count);
  if (count == capacity_) {
    memmove(&list[0], &list[1], (capacity_ - 1) * sizeof(FileEntry));
    --count;
  }
  FileEntry& entry = list[count];
  memset(&entry, 0, sizeof(entry));
  entry.value1 = value1;
  entry.value2 = value2;
  CopyText(entry.path, kPathCapacity, path);
  view->fileCount = count + 1;
  return S_OK;
}

HRESULT FileList::Remove(ReportFile* view, const wchar_t* path) const {
  if (path == nullptr) return E_INVALIDARG;
  // Compared as Add stored it, so that removing a path undoes adding it even when
  // it was cut; letter case is ignored as the file system ignores it.
  const int keyLength = static_cast<int>(BoundedLength(path, kPathCapacity - 1));
  uint32_t count = 0;
  FileEntry* list = Entries(view, &count);
  for (uint32_t i = 0; i < count; ++i) {
    const int length = static_cast<int>(BoundedLength(list[i].path, kPathCapacity));
    if (CompareStringOrdinal(list[i].path, length, path, keyLength, TRUE) != CSTR_EQUAL) continue;
    memmove(&list[i], &list[i + 1], (count - 1 - i) * sizeof(FileEntry));
    memset(&list[count - 1], 0, sizeof(FileEntry));
    view->fileCount = count - 1;
    return S_OK;
  }
  return S_FALSE;
}
