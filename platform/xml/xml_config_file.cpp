/*
 * Wraps one MSXML DOM document and reads typed values out of it by path. Open loads the file
 * synchronously with XPath selection and clears the current path. ResolvePath turns relative paths
 * into absolute ones against currentPath. FindNode and ReadText fetch a node's text, and each
 * getter converts that text and falls back to its default. ReadText moves currentPath after every
 * read. SelectElement caches one element's attribute map, so later "@name" reads skip the query
 * until SelectPath, Open, Close or another SelectElement drops it.
 */
#include "platform/xml/xml_config_file.h"

#include <cwchar>
#include <cstdlib>

#include "platform/debug_output.h"
#include "platform/format_text.h"
#include "platform/hresult.h"
#include "platform/xml/xml_dom.h"

namespace {

// A BSTR owned by a scope.
class ScopedBstr {
 public:
  explicit ScopedBstr(const wchar_t* text) : value_(SysAllocString(text)) {}
  ~ScopedBstr() { SysFreeString(value_); }
  ScopedBstr(const ScopedBstr&) = delete;
  ScopedBstr& operator=(const ScopedBstr&) = delete;
  BSTR get() const { return value_; }

 private:
  BSTR value_;
};

// Sets the pointer to null after releasing it, so a second Close or Open finds nothing to release
// twice.
template <typename T>
void ReleaseAndClear(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// Compares only as many characters as the prefix has, so an empty prefix matches any text.
bool StartsWith(const wchar_t* text, const wchar_t* prefix) {
  return wcsncmp(text, prefix, wcslen(prefix)) == 0;
}

// The number getters share one shape: read, convert, fall back to the default.
template <typename T, typename Convert>
T ConvertNumber(BSTR text, HRESULT readResult, T defaultValue, HRESULT* hr, Convert convert) {
  HRESULT result = readResult;
  T value = defaultValue;
  if (text != nullptr && text[0] != L'\0') {
    wchar_t* end = nullptr;
    T converted = convert(text, &end);
    // A conversion that stops early leaves end short of the terminator.
    if (end != nullptr && *end == L'\0') {
      value = converted;
    } else {
      result = kResultBadFormat;
    }
  }
  SysFreeString(text);
  if (hr) *hr = result;
  return value;
}

}  // namespace

CXmlConfigFile::CXmlConfigFile() = default;

// Close releases both COM pointers, so a CXmlConfigFile that is never closed still frees them.
CXmlConfigFile::~CXmlConfigFile() { Close(); }

void CXmlConfigFile::Close() {
  // The attribute map is released before the document it came from.
  ReleaseAndClear(currentAttributes);
  ReleaseAndClear(document);
}

HRESULT CXmlConfigFile::Open(const wchar_t* filePath) {
  // A document that is already created is reused for the next file. Only the first Open creates it
  // and sets its properties.
  if (document == nullptr) {
    HRESULT hr = CoCreateInstance(kClsidDomDocument, nullptr, CLSCTX_INPROC_SERVER, kIidXmlDomDocument2,
                                  reinterpret_cast<void**>(&document));
    if (FAILED(hr)) {
      document = nullptr;
      return hr;
    }
    // Makes load synchronous, so the result is known when load returns.
    document->put_async(VARIANT_FALSE);
    ScopedBstr name(L"SelectionLanguage");
    VARIANT language;
    VariantInit(&language);
    language.vt = VT_BSTR;
    language.bstrVal = SysAllocString(L"XPath");
    // Selects XPath for the path syntax that selectNodes and selectSingleNode take.
    document->setProperty(name.get(), language);
    VariantClear(&language);
  }

  VARIANT source;
  VariantInit(&source);
  source.vt = VT_BSTR;
  source.bstrVal = SysAllocString(filePath ? filePath : L"");
  VARIANT_BOOL loaded = VARIANT_FALSE;
  HRESULT hr = document->load(source, &loaded);
  VariantClear(&source);
  if (FAILED(hr)) return hr;

  // The file was read but not loaded. hr starts as E_FAIL so the call still fails when the parser
  // gives no negative code, and a negative parse code replaces it.
  if (loaded != VARIANT_TRUE) {
    hr = E_FAIL;
    IXMLDOMParseError* parseError = nullptr;
    // Without a parse error object the failure cannot be explained further, and the current path
    // and attributes are kept as they were.
    if (FAILED(document->get_parseError(&parseError)) || parseError == nullptr) return E_FAIL;
    long code = 0;
    if (SUCCEEDED(parseError->get_errorCode(&code)) && code < 0) hr = code;
    // Some parsers report a missing file as a generic failure: a file that is not
    // there is always reported as such, and is no parse error.
    bool missing = static_cast<DWORD>(code) == 0x800C0006u ||
                   (filePath != nullptr && GetFileAttributesW(filePath) == INVALID_FILE_ATTRIBUTES);
    if (missing) {
      hr = kResultFileNotFound;
    } else if (code != 0) {
      long line = 0;
      long position = 0;
      BSTR reason = nullptr;
      parseError->get_line(&line);
      parseError->get_linepos(&position);
      parseError->get_reason(&reason);
      DebugPrintf(L"XML parse error 0x%08x at line #%d(%d): %s\n", static_cast<unsigned>(code),
                  static_cast<int>(line), static_cast<int>(position), reason ? reason : L"");
      SysFreeString(reason);
    }
    parseError->Release();
  }
  // Paths from the previous document mean nothing in the newly loaded one.
  currentPath[0] = L'\0';
  ReleaseAndClear(currentAttributes);
  return hr;
}

// Example with currentPath "/a/b": "../c" cuts work to "/a", leaves "/c" and gives "/a/c".
// "../../c" cuts to "/a", skips the "/" before the second "..", cuts to "" and gives "/c". "c"
// gives "/a/b/c". An absolute path is taken as it is.
HRESULT CXmlConfigFile::ResolvePath(const wchar_t* path, wchar_t* out, size_t capacity) {
  if (path == nullptr || out == nullptr || capacity == 0) return E_INVALIDARG;
  wchar_t work[kXmlPathCapacity];
  // An absolute path ignores currentPath but must still fit both the work buffer and the caller's
  // capacity.
  if (path[0] == L'/') {
    if (!CopyText(work, kXmlPathCapacity, path) || wcslen(work) >= capacity) return E_INVALIDARG;
    wcscpy(out, work);
    return S_OK;
  }
  CopyText(work, kXmlPathCapacity, currentPath);
  const wchar_t* rest = path;
  while (*rest != L'\0' && StartsWith(rest, L"..")) {
    wchar_t* slash = wcsrchr(work, L'/');
    if (slash == nullptr) return E_INVALIDARG;
    *slash = L'\0';
    rest += 2;
    // Steps over the "/" between two ".." steps, so the loop sees the next "..".
    if (StartsWith(rest, L"/..")) rest += 1;
  }
  size_t used = wcslen(work);
  // Adds a separator unless work already ends in "/" or in a "]" predicate. An empty work also
  // gets one, so "x" resolves to "/x".
  if (rest[0] != L'/' && (used == 0 || (work[used - 1] != L'/' && work[used - 1] != L']'))) {
    if (!AppendText(work, kXmlPathCapacity, L"/")) return E_INVALIDARG;
  }
  if (!AppendText(work, kXmlPathCapacity, rest) || wcslen(work) >= capacity) return E_INVALIDARG;
  wcscpy(out, work);
  return S_OK;
}

HRESULT CXmlConfigFile::SelectPath(const wchar_t* path) {
  if (document == nullptr) return kResultBlank;
  if (path == nullptr || path[0] == L'\0') return E_INVALIDARG;
  // Moving the current path drops the element SelectElement made current.
  ReleaseAndClear(currentAttributes);
  return ResolvePath(path, currentPath, kXmlPathCapacity);
}

IXMLDOMNodeList* CXmlConfigFile::SelectElements(const wchar_t* path) {
  // Only absolute paths are accepted, because currentPath plays no part here. The caller releases
  // the list.
  if (document == nullptr || path == nullptr || path[0] != L'/') return nullptr;
  IXMLDOMNodeList* list = nullptr;
  ScopedBstr query(path);
  if (FAILED(document->selectNodes(query.get(), &list))) ReleaseAndClear(list);
  return list;
}

void CXmlConfigFile::SelectElement(IXMLDOMNode* element) {
  ReleaseAndClear(currentAttributes);
  // A map that is not returned with S_OK is discarded, so currentAttributes is either a usable map
  // or null.
  if (element != nullptr && element->get_attributes(&currentAttributes) != S_OK) ReleaseAndClear(currentAttributes);
}

// Cuts resolved in place at its last "@", so the caller's buffer is left holding the element path.
// Null is returned in *node when nothing matches.
HRESULT CXmlConfigFile::FindNode(wchar_t* resolved, const wchar_t* path, IXMLDOMNode** node) {
  *node = nullptr;
  const wchar_t* attributeName = nullptr;
  if (wchar_t* at = wcsrchr(resolved, L'@')) {
    *at = L'\0';
    attributeName = at + 1;
  }
  IXMLDOMNamedNodeMap* attributes = nullptr;
  HRESULT hr = S_OK;
  // The cached map is used only when the caller's own path begins with "@". A resolved path that
  // contains "@" for another reason still goes through a query.
  if (currentAttributes != nullptr && path[0] == L'@') {
    attributes = currentAttributes;
    // AddRef balances the common release below, so the cached map survives this read.
    attributes->AddRef();
  } else {
    IXMLDOMNode* element = nullptr;
    ScopedBstr query(resolved);
    hr = document->selectSingleNode(query.get(), &element);
    // With no attribute named, or no element found, the element itself (possibly null) is the
    // answer. The caller releases it.
    if (element == nullptr || attributeName == nullptr) {
      *node = element;
      return hr;
    }
    HRESULT mapResult = element->get_attributes(&attributes);
    ReleaseAndClear(element);
    if (mapResult != S_OK) ReleaseAndClear(attributes);
  }
  if (attributes != nullptr) {
    ScopedBstr name(attributeName);
    hr = attributes->getNamedItem(name.get(), node);
  }
  ReleaseAndClear(attributes);
  return hr;
}

HRESULT CXmlConfigFile::ReadText(const wchar_t* path, BSTR* result, const wchar_t* defaultText) {
  if (result) *result = nullptr;
  if (document == nullptr) return kResultBlank;
  if (path == nullptr || path[0] == L'\0') return E_INVALIDARG;

  wchar_t resolved[kXmlPathCapacity];
  HRESULT hr = ResolvePath(path, resolved, kXmlPathCapacity);
  if (FAILED(hr)) return hr;

  IXMLDOMNode* node = nullptr;
  // resolved loses its "@attribute" part here, which the currentPath update below relies on.
  hr = FindNode(resolved, path, &node);

  BSTR value = nullptr;
  if (node != nullptr) {
    hr = node->get_text(&value);
    ReleaseAndClear(node);
  } else if (defaultText != nullptr) {
    value = SysAllocString(defaultText);
    if (value == nullptr) hr = E_OUTOFMEMORY;
  } else if (hr >= 0) {
    hr = E_FAIL;
  }

  // Reading an element's text leaves the current path at its parent; reading an
  // attribute of the current element leaves it at the element.
  wcscpy(currentPath, resolved);
  if (path[0] != L'@') {
    // Example: currentPath "/quorvel/runtime" and path "enabled" resolve to
    // "/quorvel/runtime/enabled", and the current path returns to "/quorvel/runtime".
    if (wchar_t* slash = wcsrchr(currentPath, L'/')) *slash = L'\0';
  }

  if (result) {
    *result = value;
  } else {
    // A caller that passes no result pointer still has the text freed.
    SysFreeString(value);
  }
  return hr;
}

bool CXmlConfigFile::GetBool(const wchar_t* path, bool defaultValue, HRESULT* hr) {
  BSTR text = nullptr;
  // An absent value reads as the default's own text, so it converts back to defaultValue.
  HRESULT result = ReadText(path, &text, defaultValue ? L"true" : L"false");
  bool value = defaultValue;
  if (SUCCEEDED(result)) {
    // Only the first character decides, ignoring case: "Yes" and "t" give true, and "no" and
    // "False" give false. An empty text is reported as bad format.
    wchar_t first = text ? towlower(text[0]) : L'\0';
    if (first == L'f' || first == L'n') {
      value = false;
    } else if (first == L't' || first == L'y') {
      value = true;
    } else {
      result = kResultBadFormat;
    }
  }
  SysFreeString(text);
  if (hr) *hr = result;
  return value;
}

BSTR CXmlConfigFile::ReadNumberText(const wchar_t* path, HRESULT* readResult) {
  BSTR text = nullptr;
  *readResult = ReadText(path, &text, L"");
  if (FAILED(*readResult)) {
    SysFreeString(text);
    return nullptr;
  }
  return text;
}

int32_t CXmlConfigFile::GetInt(const wchar_t* path, int32_t defaultValue, HRESULT* hr) {
  HRESULT read;
  BSTR text = ReadNumberText(path, &read);
  return ConvertNumber<int32_t>(text, read, defaultValue, hr, [](const wchar_t* s, wchar_t** end) {
    return static_cast<int32_t>(wcstol(s, end, 0));
  });
}

int64_t CXmlConfigFile::GetInt64(const wchar_t* path, int64_t defaultValue, HRESULT* hr) {
  HRESULT read;
  BSTR text = ReadNumberText(path, &read);
  return ConvertNumber<int64_t>(text, read, defaultValue, hr, [](const wchar_t* s, wchar_t** end) {
    return static_cast<int64_t>(_wcstoi64(s, end, 0));
  });
}

double CXmlConfigFile::GetDouble(const wchar_t* path, double defaultValue, HRESULT* hr) {
  HRESULT read;
  BSTR text = ReadNumberText(path, &read);
  return ConvertNumber<double>(text, read, defaultValue, hr,
                               [](const wchar_t* s, wchar_t** end) { return wcstod(s, end); });
}

wchar_t* CXmlConfigFile::GetString(const wchar_t* path, wchar_t* dest, size_t capacity, const wchar_t* defaultText,
                                   HRESULT* hr) {
  BSTR text = nullptr;
  HRESULT result = ReadText(path, &text, defaultText);
  const wchar_t* source = SUCCEEDED(result) ? text : defaultText;
  if (dest != nullptr && capacity > 0) {
    // On a failed read the default text is copied instead. Cutting is reported only when the read
    // itself succeeded.
    if (!CopyText(dest, capacity, source) && SUCCEEDED(result)) result = kResultInsufficientBuffer;
  }
  SysFreeString(text);
  if (hr) *hr = result;
  return dest;
}

// Returns the zero-based position of the first item whose length in characters matches the start
// of the text, ignoring case. Example with "front|back|both": "back" gives 1 and "sideways" keeps
// the default with kResultBadFormat. An empty or absent text keeps defaultIndex, and with no
// choices any non-empty text gives 0.
int32_t CXmlConfigFile::GetChoice(const wchar_t* path, const wchar_t* choices, int32_t defaultIndex, HRESULT* hr) {
  BSTR text = nullptr;
  HRESULT result = ReadText(path, &text, L"");
  int32_t index = defaultIndex;
  if (SUCCEEDED(result) && text != nullptr && text[0] != L'\0') {
    if (choices == nullptr || choices[0] == L'\0') {
      index = 0;
    } else {
      const wchar_t* item = choices;
      for (int32_t i = 0;; ++i) {
        const wchar_t* bar = wcschr(item, L'|');
        size_t length = bar ? static_cast<size_t>(bar - item) : wcslen(item);
        // Compares only as many characters as the item has.
        if (_wcsnicmp(text, item, length) == 0) {
          index = i;
          break;
        }
        if (bar == nullptr) {
          result = kResultBadFormat;
          break;
        }
        item = bar + 1;
        if (*item == L'\0') {  // a trailing "|" ends the walk past the last item
          index = i + 1;
          break;
        }
      }
    }
  }
  SysFreeString(text);
  if (hr) *hr = result;
  return index;
}
