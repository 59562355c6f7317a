#pragma once

#ifdef CRASH_MODULE_BUILD
#define CRASH_MODULE_API extern "C" __declspec(dllexport)
#else
#define CRASH_MODULE_API extern "C" __declspec(dllimport)
#endif

// Copies count values into the table at address target, doubling each.
CRASH_MODULE_API int CrashModule_FillTable(unsigned long target, int count);
