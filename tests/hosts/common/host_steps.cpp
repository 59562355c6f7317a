/*
 * Builds the steps shared by the Quorvel test hosts: each calls CoInitializeEx or one Quorvel
 * entry point with numbers and text from its fields, and prints an HRESULT as "<step> 0x<value>".
 */
#include "host_steps.h"

#include <windows.h>

#include "quorvel.h"

namespace {
void PrintResult(const Step& step, HRESULT hr) { step.Print(static_cast<unsigned long>(hr)); }
}  // namespace

StepTable QuorvelSteps() {
  return {
      {L"coinit", [](const Step& s) { PrintResult(s, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }},
      {L"init", [](const Step& s) { PrintResult(s, Quorvel_Initialize(s.Number(1))); }},
      {L"initopt",
       [](const Step& s) {
         std::wstring text = s.Rest(3);
         // Has(3) tells "initopt:F:V:" from "initopt:F:V": only the latter passes null, the former
         // an empty string.
         PrintResult(s, Quorvel_InitializeWithOptions(s.Number(1), s.Number(2), s.Has(3) ? text.c_str() : nullptr));
       }},
      {L"initnc",
       [](const Step& s) {
         std::wstring folder = s.Has(2) ? s.Rest(2) : OwnFolder();
         PrintResult(s, Quorvel_InitializeNoCrash(s.Number(1), folder.c_str()));
       }},
      {L"initncnull", [](const Step& s) { PrintResult(s, Quorvel_InitializeNoCrash(s.Number(1), nullptr)); }},
      {L"shutdown",
       [](const Step& s) {
         Quorvel_Shutdown();
         PrintResult(s, S_OK);
       }},
  };
}
