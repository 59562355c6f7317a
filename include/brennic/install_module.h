#pragma once
// The product's installation module "VrelInstall.dll": it knows where the product is
// installed and where each component's file is. It exports by ordinal only; the
// upload library calls two of them (companions/vrelinstall builds a module that
// implements both), both __stdcall.

constexpr wchar_t kInstallModuleName[] = L"VrelInstall.dll";

// Ordinal 1: GetInstallFolder(buffer, capacity, 0) fills buffer with the installation
// folder; non-zero when filled.
constexpr unsigned short kInstallOrdinalGetInstallFolder = 1;
typedef int(__stdcall* GetInstallFolderFunction)(wchar_t* buffer, unsigned capacity, int reserved);

// Ordinal 5: GetComponentPath(buffer, capacity, component, file, 0) fills buffer with
// the full path of a component's file; non-zero when filled.
constexpr unsigned short kInstallOrdinalGetComponentPath = 5;
typedef int(__stdcall* GetComponentPathFunction)(wchar_t* buffer, unsigned capacity, const wchar_t* component,
                                                 const wchar_t* file, int reserved);
