#pragma once
// The launcher's pipe "\\.\pipe\LaunchServerPipe", as a reporting process and the
// launcher QuorvelLauncher.exe speak it. Every reply is an i32 status, 4 bytes;
// negative means refused:
//   process -> launcher   u32 process id                     <- status
//   then any number of blocks, each:
//   process -> launcher   PipeBlockHeader                    <- status
//     type kPipeBlockOptions: `length` bytes (an OptionsBlock) <- status
//     type kPipeBlockEnd (length 0) ends the exchange; its status decides.
// Everything is packed, little-endian, sizes checked below.
#include <cstdint>

#include <windows.h>

constexpr wchar_t kLauncherPipeName[] = L"\\\\.\\pipe\\LaunchServerPipe";
// The event a running launcher keeps in existence.
constexpr wchar_t kLauncherEventName[] = L"QuorvelLauncher";
// The event a registered process sets to have the launcher start the user-interface
// program for its report (formatted with the process id).
constexpr wchar_t kLaunchUiEventFormat[] = L"LaunchUI%lu.qvrp";

#pragma pack(push, 1)
// Announces the next block: type 1 (options block follows) or 0xFF (end).
struct PipeBlockHeader {
  uint8_t type;
  uint32_t length;
};

// The options a host passed at initialization, sent to the launcher as one block.
struct OptionsBlock {
  uint8_t optionsGiven;
  uint8_t optionValue;
  wchar_t optionText[1024];
};
#pragma pack(pop)
static_assert(sizeof(PipeBlockHeader) == 5, "the header is 5 bytes on the wire");
static_assert(sizeof(OptionsBlock) == 2050, "options block is 2050 bytes on the wire");
constexpr uint8_t kPipeBlockOptions = 1;
constexpr uint8_t kPipeBlockEnd = 0xFF;
