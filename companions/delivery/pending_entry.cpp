/*
 * Keeps pending uploads as folders, each holding an upload.txt manifest, a state.txt retry record,
 * the stored files and, while the entry is being sent, a lock file. The manifest is tab-separated
 * lines whose items are backslash-escaped, so values may hold tabs and line breaks; ParseManifest
 * reads back what FormatManifest writes. AddEntryParts turns a manifest into a MultipartBody whose
 * files are streamed from the entry folder. Entry names begin with 16 hex digits of the creation
 * time, so sorting the names orders entries by age.
 */
#include "pending_entry.h"

#include <algorithm>
#include <cstdlib>

#include "delivery_files.h"

namespace delivery {

namespace {

const wchar_t kManifestFile[] = L"upload.txt";
const wchar_t kStateFile[] = L"state.txt";
const wchar_t kLockFile[] = L"sending.lock";

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      // Only backslash, tab, LF and CR are escaped; the tab escape is what lets SplitTabs split on
      // raw tabs alone.
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char c = text[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    // Splitting happens before unescaping, so escaped tabs inside an item survive; an empty line
    // gives one empty item.
    items.push_back(Unescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
    if (tab == std::string::npos) return items;
    start = tab + 1;
  }
}

// Lines ended by LF or CR LF, without their ends.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Text without a final line end still yields its last line; a trailing LF adds no empty line.
    start = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string Line(std::initializer_list<std::string> items) {
  std::string line;
  // Escaped items are joined by tabs and ended with CRLF; for example {"missing","x"} gives
  // missing, a tab, x, CRLF.
  for (const std::string& item : items) line += (line.empty() ? "" : "\t") + Escape(item);
  return line + "\r\n";
}

}  // namespace

// The first field of that name wins; a missing field reads as empty, the same as an empty value.
std::string EntryManifest::Field(const std::string& name) const {
  for (const auto& field : fields)
    if (field.first == name) return field.second;
  return {};
}

void EntryManifest::SetField(const std::string& name, const std::string& value) {
  for (auto& field : fields) {
    if (field.first == name) {
      field.second = value;
      return;
    }
  }
  fields.emplace_back(name, value);
}

std::string FormatManifest(const EntryManifest& manifest) {
  std::string text = Line({"url", ToUtf8(manifest.url)});
  for (const auto& field : manifest.fields) text += Line({"field", field.first, field.second});
  for (const EntryFile& file : manifest.files)
    text += Line({"file", file.part, ToUtf8(file.fileName), ToUtf8(file.stored), file.contentType});
  for (const auto& path : manifest.missing) text += Line({"missing", ToUtf8(path)});
  for (const auto& item : manifest.overLimit)
    text += Line({"overlimit", ToUtf8(item.first), std::to_string(item.second)});
  return text;
}

// Any unknown keyword or wrong item count rejects the whole manifest, and so does a missing url
// line; the output is replaced only on success.
bool ParseManifest(const std::string& text, EntryManifest* manifest) {
  EntryManifest read;
  bool hasUrl = false;
  for (const std::string& line : TextLines(text)) {
    if (line.empty()) continue;
    std::vector<std::string> items = SplitTabs(line);
    const std::string& what = items[0];
    if (what == "url" && items.size() == 2) {
      read.url = FromUtf8(items[1]);
      hasUrl = true;
    } else if (what == "field" && items.size() == 3) {
      read.fields.emplace_back(items[1], items[2]);
    } else if (what == "file" && items.size() == 5) {
      // The size is left 0 here and filled in by ReadEntry from the stored file.
      read.files.push_back({items[1], FromUtf8(items[2]), FromUtf8(items[3]), items[4], 0});
    } else if (what == "missing" && items.size() == 2) {
      read.missing.push_back(FromUtf8(items[1]));
    } else if (what == "overlimit" && items.size() == 3) {
      read.overLimit.emplace_back(FromUtf8(items[1]), std::strtoull(items[2].c_str(), nullptr, 10));
    } else {
      return false;
    }
  }
  if (!hasUrl) return false;
  *manifest = read;
  return true;
}

bool ReadEntry(const std::wstring& entryFolder, EntryManifest* manifest) {
  std::string text;
  if (!ReadWholeFile(entryFolder + L"\\" + kManifestFile, &text) || !ParseManifest(text, manifest)) return false;
  for (EntryFile& file : manifest->files)
    if (!FileSizeOf(entryFolder + L"\\" + file.stored, &file.size)) return false;
  return true;
}

bool WriteManifestFile(const std::wstring& entryFolder, const EntryManifest& manifest) {
  return WriteWholeFile(entryFolder + L"\\" + kManifestFile, FormatManifest(manifest));
}

EntryState ReadState(const std::wstring& entryFolder) {
  EntryState state;
  std::string text;
  // With no state file, the entry reads as fresh, with the EntryState defaults.
  if (!ReadWholeFile(entryFolder + L"\\" + kStateFile, &text)) return state;
  for (const std::string& line : TextLines(text)) {
    // Unknown lines are skipped, and a key found twice keeps its last value.
    if (line.rfind("attempts ", 0) == 0) state.attempts = std::strtoul(line.c_str() + 9, nullptr, 10);
    if (line.rfind("notBefore ", 0) == 0) state.notBefore = std::strtoull(line.c_str() + 10, nullptr, 10);
    if (line.rfind("last ", 0) == 0) state.last = FromUtf8(line.substr(5));
  }
  return state;
}

void WriteState(const std::wstring& entryFolder, const EntryState& state) {
  std::string last = ToUtf8(state.last);
  // Line breaks in the reason are flattened, so it stays on its one last line.
  for (char& c : last)
    if (c == '\r' || c == '\n') c = ' ';
  WriteWholeFile(entryFolder + L"\\" + kStateFile, "attempts " + std::to_string(state.attempts) + "\r\nnotBefore " +
                                                       std::to_string(state.notBefore) + "\r\nlast " + last + "\r\n");
}

void AddEntryParts(const std::wstring& entryFolder, const EntryManifest& manifest, MultipartBody* body) {
  for (const auto& field : manifest.fields) body->AddField(field.first, field.second);
  for (const EntryFile& file : manifest.files)
    body->AddFileFromDisk(file.part, ToUtf8(file.fileName), entryFolder + L"\\" + file.stored, file.contentType);
}

std::wstring PendingFolder(const std::wstring& reportFolder) { return reportFolder + L"\\pending"; }
std::wstring RejectedFolder(const std::wstring& reportFolder) { return reportFolder + L"\\rejected"; }

std::wstring NewEntryName(const std::string& guid) {
  wchar_t stamp[24];
  // The current time becomes 16 zero-padded hex digits and a dash, which EntryTime reads back and
  // which makes name order follow time order.
  _snwprintf_s(stamp, 24, _TRUNCATE, L"%016I64x-", NowValue());
  return stamp + FromUtf8(guid);
}

std::vector<std::wstring> ListEntries(const std::wstring& folder) {
  std::vector<std::wstring> names;
  for (const FolderItem& item : ListFolder(folder))
    if (item.folder && item.name[0] != L'~') names.push_back(item.name);
  std::sort(names.begin(), names.end());
  return names;
}

unsigned long long EntryTime(const std::wstring& name) {
  // Names without the 16-digit time and its dash give 0.
  if (name.size() < 17 || name[16] != L'-') return 0;
  wchar_t* end = nullptr;
  unsigned long long value = wcstoull(name.substr(0, 16).c_str(), &end, 16);
  return end != nullptr && *end == L'\0' ? value : 0;
}

// The lock file is opened with no sharing, so a second lock on the same entry fails while this
// handle lives; delete-on-close removes the file when the handle closes.
EntryLock::EntryLock(const std::wstring& entryFolder)
    : file_(CreateFileW((entryFolder + L"\\" + kLockFile).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr)) {}

}  // namespace delivery
