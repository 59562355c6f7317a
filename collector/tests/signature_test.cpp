/*
 * Checks BuildSignature limited to three frames. Frames in listed system and runtime modules, in
 * any letter case, and frames with no module are skipped. A frame shows as module!function when
 * named, else module+offset, and the frames are joined by " | ".
 */
#include "signature.h"

#include <gtest/gtest.h>

namespace collector {
namespace {

Frame F(const char* module, const char* offset, const char* function = "") {
  Frame f;
  f.module = module;
  f.offset = offset;
  f.function = function;
  return f;
}

TEST(Signature, BuiltFromTopFramesOutsideSystemModules) {
  struct Case {
    const char* name;
    std::vector<Frame> frames;
    const char* signature;
  } cases[] = {
      {"module+offset without symbols",
       {F("report_demo_host.exe", "0x17ba"), F("kernel32.dll", "0x293e0"), F("ntdll.dll", "0x5ca07")},
       "report_demo_host.exe+0x17ba"},
      {"system and runtime frames skipped, any case",
       {F("NTDLL.DLL", "0x1"), F("msvcrt.dll", "0x2"), F("ucrtbase.dll", "0x3"), F("KernelBase.dll", "0x4"),
        F("app.exe", "0x10", "Parse"), F("app.exe", "0x20"), F("lib.dll", "0x30"), F("app.exe", "0x40")},
       "app.exe!Parse | app.exe+0x20 | lib.dll+0x30"},
      {"frames outside every module skipped",
       {F("", "0xdeadbeef"), F("app.exe", "0x10")},
       "app.exe+0x10"},
      {"only system frames: the top ones stand",
       {F("ntdll.dll", "0xc51c"), F("kernelbase.dll", "0x7762e")},
       "ntdll.dll+0xc51c | kernelbase.dll+0x7762e"},
      {"no frames", {}, "(no frames)"},
  };
  // When every frame is a system frame, the top ones are kept; no frames at all give "(no
  // frames)".
  for (const auto& c : cases) EXPECT_EQ(BuildSignature(c.frames, 3), c.signature) << c.name;
}

}  // namespace
}  // namespace collector
