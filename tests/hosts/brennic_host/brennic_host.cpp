// A host program for the tests: runs the steps named on its command line, in order,
// against Brennic.dll (loaded from this program's folder), and prints one line per
// step: "<step> 0x<result>".
//   load                       LoadLibrary("Brennic.dll"): 1 when loaded
//   unload                     FreeLibrary; also prints "unload-ms <n>", its duration
//   error:S:id:info            VrelQuorvel(id, info, S, 0); info keeps any colons
//   errornull:S                VrelQuorvel(null, null, S, 0)
//   deal:F:A                   DealWithList(F, A)              (F, A decimal or 0x hex)
//   run32:text                 Run32Send(null, null, text, SW_SHOW)
//   sleep:ms                   Sleep(ms)
//   loaded:name                1 when a module of that name is loaded
//   setcid:text                sets the registry value "reportcid" to text (REG_SZ)
//   setciddword:n              sets it to a REG_DWORD n
//   delcid                     deletes it
//   delkey                     deletes the key SOFTWARE\Holvane with it
// The registry steps sit here, right before a load, so that the time in which
// another test could see the value they set is as short as possible.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "brennic.h"
#include "platform/text_encoding.h"
#include "step_kit.h"

namespace {

HMODULE brennic = nullptr;

template <typename Function>
Function Export(const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(brennic, name)));
}

DWORD SetClientIdentifier(DWORD type, const void* data, DWORD bytes) {
  HKEY key = nullptr;
  LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Holvane", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                nullptr);
  if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
  status = RegSetValueExW(key, L"reportcid", 0, type, static_cast<const BYTE*>(data), bytes);
  RegCloseKey(key);
  return static_cast<DWORD>(status);
}

DWORD DeleteClientIdentifier() {
  HKEY key = nullptr;
  LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Holvane", 0, KEY_WRITE, &key);
  if (status != ERROR_SUCCESS) return 0;
  RegDeleteValueW(key, L"reportcid");
  RegCloseKey(key);
  return 0;
}

std::string Narrow(const std::wstring& text) { return ToAnsi(text); }

StepTable Steps() {
  return {
      {L"load",
       [](const Step& s) {
         brennic = LoadLibraryW(L"Brennic.dll");
         s.Print(brennic != nullptr);
       }},
      {L"unload",
       [](const Step& s) {
         DWORD started = GetTickCount();
         BOOL freed = FreeLibrary(brennic);
         DWORD elapsed = GetTickCount() - started;
         brennic = nullptr;
         s.Print(freed);
         printf("unload-ms %lu\n", static_cast<unsigned long>(elapsed));
         fflush(stdout);
       }},
      {L"error",
       [](const Step& s) {
         std::wstring id = s.Field(2);
         std::wstring info = s.Rest(3);
         s.Print(Export<VrelQuorvelFunction>("VrelQuorvel")(id.c_str(), info.c_str(), s.Number(1), 0));
       }},
      {L"errornull",
       [](const Step& s) { s.Print(Export<VrelQuorvelFunction>("VrelQuorvel")(nullptr, nullptr, s.Number(1), 0)); }},
      {L"deal", [](const Step& s) { s.Print(Export<DealWithListFunction>("DealWithList")(s.Number(1), s.Number(2))); }},
      {L"run32",
       [](const Step& s) {
         std::string text = Narrow(s.Rest(1));
         s.Print(Export<Run32SendFunction>("Run32Send")(nullptr, nullptr, &text[0], SW_SHOW));
       }},
      {L"sleep",
       [](const Step& s) {
         Sleep(s.Number(1));
         s.Print(0);
       }},
      {L"loaded", [](const Step& s) { s.Print(GetModuleHandleW(s.Rest(1).c_str()) != nullptr); }},
      {L"setcid",
       [](const Step& s) {
         std::wstring value = s.Rest(1);
         s.Print(SetClientIdentifier(REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * 2)));
       }},
      {L"setciddword",
       [](const Step& s) {
         DWORD value = s.Number(1);
         s.Print(SetClientIdentifier(REG_DWORD, &value, sizeof(value)));
       }},
      {L"delcid", [](const Step& s) { s.Print(DeleteClientIdentifier()); }},
      {L"delkey",
       [](const Step& s) {
         DeleteClientIdentifier();
         LONG status = RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Holvane");
         s.Print(status == ERROR_FILE_NOT_FOUND ? 0 : static_cast<DWORD>(status));
       }},
  };
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  RunSteps(Steps(), argc, argv);
  return 0;
}
