/*
 * Builds the text of an error-list file: the opening element with the client identifier, one
 * escaped entry line per event with its date and time, and the fixed closing element.
 */
#include "errorlist/list_format.h"

#include "core/escape_xml.h"
#include "platform/format_text.h"

const wchar_t kErrorListClosing[] = L"</errList>\r\n";

std::wstring ErrorListOpening(const std::wstring& clientIdentifier) {
  return FormatWide(L"<errList cid=\"%s\" >\r\n", clientIdentifier.c_str());
}

std::wstring ErrorListEntry(const wchar_t* id, const wchar_t* info, const SYSTEMTIME& t) {
  return FormatWide(L"<err id=\"%s\" info=\"%s\" time=\"%d-%d-%d %d:%d:%d\"/>\r\n", EscapeXml(id).c_str(),
                    EscapeXml(info).c_str(), t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}
