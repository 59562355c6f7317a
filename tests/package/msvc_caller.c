/* Compiled for the MSVC target: calls each kind of export (__stdcall, __cdecl with
 * variable arguments, the filter exported under a name of its own), declared as the
 * public headers declare them, so the symbols are decorated as Microsoft's compiler
 * decorates them. Without windows.h and any C runtime: it is linked, never run. */
typedef unsigned long DWORD;
typedef long HRESULT;

__declspec(dllimport) HRESULT __stdcall Quorvel_Initialize(DWORD initFlag);
__declspec(dllimport) HRESULT __stdcall Quorvel_AddFile(const unsigned short* path, DWORD value1, DWORD value2);
__declspec(dllimport) HRESULT __cdecl Quorvel_AddText(const unsigned short* format, ...);
__declspec(dllimport) HRESULT __cdecl Quorvel_UserAbort(const unsigned short* format, ...);
__declspec(dllimport) long __stdcall Quorvel_CommonExceptionFilter(void* pointers);
__declspec(dllimport) int __stdcall VrelQuorvel(const unsigned short* id, const unsigned short* info, int sendNow,
                                                int reserved);
__declspec(dllimport) int __stdcall DealWithList(int flags, int arg);
__declspec(dllimport) int __stdcall Run32Send(void* window, void* instance, char* commandLine, int show);

int __stdcall start(void) {
  return (int)(Quorvel_Initialize(0) + Quorvel_AddFile(0, 1, 2) + Quorvel_AddText(0, 1) + Quorvel_UserAbort(0) +
               Quorvel_CommonExceptionFilter(0)) +
         VrelQuorvel(0, 0, 0, 0) + DealWithList(0, 0) + Run32Send(0, 0, 0, 0);
}
