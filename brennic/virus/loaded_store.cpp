/*
 * Records a file's identity from an open handle (volume serial, file index, size and last-write
 * time), and checks whether the file now at a path still matches every one of these.
 */
#include "virus/loaded_store.h"

#include "platform/unique_handle.h"

bool IdentityOf(HANDLE file, StoreIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  identity.volume = info.dwVolumeSerialNumber;
  identity.indexHigh = info.nFileIndexHigh;
  identity.indexLow = info.nFileIndexLow;
  identity.sizeHigh = info.nFileSizeHigh;
  identity.sizeLow = info.nFileSizeLow;
  identity.written = info.ftLastWriteTime;
  return true;
}

bool StillTheSameFile(const wchar_t* path, const StoreIdentity& identity) {
  // The file is opened with no access rights and every share mode, so that a writer or a taken
  // handle holding the file does not usually make this check fail.
  UniqueFileHandle file(CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  StoreIdentity now;
  if (!file || !IdentityOf(file.get(), now)) return false;
  return now.volume == identity.volume && now.indexHigh == identity.indexHigh && now.indexLow == identity.indexLow &&
         now.sizeHigh == identity.sizeHigh && now.sizeLow == identity.sizeLow &&
         now.written.dwLowDateTime == identity.written.dwLowDateTime &&
         now.written.dwHighDateTime == identity.written.dwHighDateTime;
}
