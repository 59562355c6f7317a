#pragma once
// The report file "MarluneApp<pid>.qvrp": the one channel from a reporting process to
// the launcher and the user-interface program, who read it through the file or the
// named mapping. Byte for byte an external format: the offsets are written out once
// in report_offset below, and the structures are checked against them.
#include <cstddef>
#include <cstdint>

// The report file's name, and its mapping's, formatted with the process id.
constexpr wchar_t kReportFileNameFormat[] = L"MarluneApp%lu.qvrp";

constexpr uint32_t kReportFormatVersion = 0x00010001;
constexpr uint32_t kReportHeaderSize = 9600;   // file offset of the message log area
constexpr uint32_t kFileEntrySize = 528;       // one supplementary file list entry
constexpr uint32_t kLogEntryHeadSize = 16;     // entryLength, nextOffset, timestamp

// Every field's file offset, as readers outside the library (the report reader,
// tests, the demo) address it. The kind area's fields sit at kKindArea for every
// kind; the crash record's registers follow each other 8 bytes apart.
namespace report_offset {
constexpr uint32_t kTotalSize = 0;
constexpr uint32_t kFormatVersion = 4;
constexpr uint32_t kInitFlag = 9;
constexpr uint32_t kProcessId = 12;
constexpr uint32_t kParentProcessId = 16;
constexpr uint32_t kWatchedProcessIds = 20;
constexpr uint32_t kFileDescription = 60;
constexpr uint32_t kFileVersion = 140;
constexpr uint32_t kCompanyName = 220;
constexpr uint32_t kModulePath = 348;
constexpr uint32_t kReportPath = 868;
constexpr uint32_t kReserved2 = 1388;
constexpr uint32_t kReportKind = 2412;
constexpr uint32_t kKindArea = 2416;
// ReportKindCrash
constexpr uint32_t kExceptionCode = 2416;
constexpr uint32_t kExceptionAddress = 2424;
constexpr uint32_t kNumberParameters = 2432;
constexpr uint32_t kExceptionInformation = 2440;
constexpr uint32_t kEFlags = 2464;
constexpr uint32_t kEip = 2472;
constexpr uint32_t kEax = 2480;
constexpr uint32_t kEbx = 2488;
constexpr uint32_t kEcx = 2496;
constexpr uint32_t kEdx = 2504;
constexpr uint32_t kEsi = 2512;
constexpr uint32_t kEdi = 2520;
constexpr uint32_t kEbp = 2528;
constexpr uint32_t kEsp = 2536;
constexpr uint32_t kExceptionPointers = 2608;
constexpr uint32_t kThreadId = 2616;
constexpr uint32_t kFaultModulePath = 2620;
constexpr uint32_t kFaultModuleBase = 3144;
// ReportKindManaged
constexpr uint32_t kManagedText1 = 2416;
constexpr uint32_t kManagedText2 = 2928;
constexpr uint32_t kManagedText3 = 4976;
constexpr uint32_t kManagedText4 = 5488;
// ReportKindProcessEnded
constexpr uint32_t kEndedProcessId = 2416;
constexpr uint32_t kEndedImagePath = 2420;
constexpr uint32_t kEndedExitCode = 2940;
// ReportKindUserAbort, ReportKindInstallFail
constexpr uint32_t kAbortText = 2416;
constexpr uint32_t kInstallFailText = 2416;
// The tail of the head
constexpr uint32_t kLogOldestOffset = 9584;
constexpr uint32_t kFileListOffset = 9588;
constexpr uint32_t kFileCount = 9592;
constexpr uint32_t kLogArea = 9600;  // kReportHeaderSize: the message log area starts here
}  // namespace report_offset

// Capacities in characters of the text fields.
namespace report_capacity {
constexpr uint32_t kFileDescription = 40;
constexpr uint32_t kFileVersion = 40;
constexpr uint32_t kCompanyName = 64;
constexpr uint32_t kPath = 260;  // modulePath, reportPath, faultModulePath, endedImagePath, FileEntry::path
constexpr uint32_t kManagedShortText = 256;   // managedText1, managedText3
constexpr uint32_t kManagedLongText = 1024;   // managedText2, managedText4
constexpr uint32_t kAbortText = 3072;
constexpr uint32_t kInstallFailText = 1001;
}  // namespace report_capacity

enum ReportKind : uint32_t {
  ReportKindDeadlock = 0,
  ReportKindCrash = 1,
  ReportKindManaged = 2,
  ReportKindProcessEnded = 3,
  ReportKindUserAbort = 4,
  ReportKindInstallFail = 5,
};

#pragma pack(push, 1)

struct CrashRecord {                 // kind area of ReportKindCrash
  uint32_t exceptionCode;
  uint32_t pad0;
  int64_t exceptionAddress;          // sign-extended
  uint32_t numberParameters;
  uint32_t pad1;
  uint64_t exceptionInformation[3];
  uint32_t EFlags;
  uint32_t pad2;
  uint64_t Eip, Eax, Ebx, Ecx, Edx, Esi, Edi, Ebp, Esp;
  uint64_t unusedRegisters[8];
  int64_t exceptionPointers;         // sign-extended; non-zero only during hand-off
  uint32_t threadId;
  wchar_t faultModulePath[260];
  uint32_t pad3;
  uint64_t faultModuleBase;
};

struct ManagedRecord {               // kind area of ReportKindManaged
  wchar_t managedText1[256];
  wchar_t managedText2[1024];
  wchar_t managedText3[256];
  wchar_t managedText4[1024];
};

struct ProcessEndedRecord {          // kind area of ReportKindProcessEnded
  uint32_t endedProcessId;
  wchar_t endedImagePath[260];
  uint32_t endedExitCode;
};

// The fixed head of the file; the message log area and the file list follow it.
struct ReportFile {
  uint32_t totalSize;
  uint32_t formatVersion;
  uint8_t reserved0;
  uint8_t initFlag;
  uint16_t reserved1;
  uint32_t processId;
  uint32_t parentProcessId;
  uint32_t watchedProcessIds[10];
  wchar_t fileDescription[40];
  wchar_t fileVersion[40];
  wchar_t companyName[64];
  wchar_t modulePath[260];
  wchar_t reportPath[260];
  uint8_t reserved2[1024];
  uint32_t reportKind;
  union {
    uint8_t kindArea[7168];
    CrashRecord crash;
    ManagedRecord managed;
    ProcessEndedRecord ended;
    wchar_t abortText[3072];
    wchar_t installFailText[1001];
  };
  uint32_t logOldestOffset;
  uint32_t fileListOffset;
  uint32_t fileCount;
  uint32_t reserved3;
};

struct LogEntryHead {
  uint32_t entryLength;              // 2 * characters + 20; 0 marks the end record
  uint32_t nextOffset;               // file offset of the next entry
  uint32_t timestampLow;             // FILETIME, UTC
  uint32_t timestampHigh;
};

struct FileEntry {
  uint32_t value1;
  uint32_t value2;
  wchar_t path[260];
};

#pragma pack(pop)

#define QUORVEL_REPORT_FIELD(member, offset) \
  static_assert(offsetof(ReportFile, member) == report_offset::offset, "layout")
#define QUORVEL_REPORT_KIND_FIELD(record, member, offset) \
  static_assert(report_offset::kKindArea + offsetof(record, member) == report_offset::offset, "layout")
QUORVEL_REPORT_FIELD(totalSize, kTotalSize);
QUORVEL_REPORT_FIELD(formatVersion, kFormatVersion);
QUORVEL_REPORT_FIELD(initFlag, kInitFlag);
QUORVEL_REPORT_FIELD(processId, kProcessId);
QUORVEL_REPORT_FIELD(parentProcessId, kParentProcessId);
QUORVEL_REPORT_FIELD(watchedProcessIds, kWatchedProcessIds);
QUORVEL_REPORT_FIELD(fileDescription, kFileDescription);
QUORVEL_REPORT_FIELD(fileVersion, kFileVersion);
QUORVEL_REPORT_FIELD(companyName, kCompanyName);
QUORVEL_REPORT_FIELD(modulePath, kModulePath);
QUORVEL_REPORT_FIELD(reportPath, kReportPath);
QUORVEL_REPORT_FIELD(reserved2, kReserved2);
QUORVEL_REPORT_FIELD(reportKind, kReportKind);
QUORVEL_REPORT_FIELD(kindArea, kKindArea);
QUORVEL_REPORT_FIELD(logOldestOffset, kLogOldestOffset);
QUORVEL_REPORT_FIELD(fileListOffset, kFileListOffset);
QUORVEL_REPORT_FIELD(fileCount, kFileCount);
QUORVEL_REPORT_KIND_FIELD(CrashRecord, exceptionCode, kExceptionCode);
QUORVEL_REPORT_KIND_FIELD(CrashRecord, exceptionAddress, kExceptionAddress);
QUORVEL_REPORT_KIND_FIELD(CrashRecord, numberParameters, kNumberParameters);
QUORVEL_REPORT_KIND_FIELD(CrashRecord, exceptionInformation, kExceptionInformation);
QUORVEL_REPORT_KIND_FIELD(CrashRecord, EFlags, kEFlags);
QUORVEL_REPORT_KIND_FIELD(CrashRecord, Eip, kEip);
QUORVEL_REPORT_KIND_FIELD(CrashRecord, Eax, kEax);
QUORVEL_REPORT_KIND_FIELD(CrashRecord, Ebx, kEbx);
QUORVEL_REPORT_KIND_FIELD(CrashRecord, Ecx, kEcx);
QUORVEL_REPORT_KIND_FIELD(CrashRecord, Edx, kEdx);
QUORVEL_REPORT_KIND_FIELD(CrashRecord, Esi, kEsi);
QUORVEL_REPORT_KIND_FIELD(CrashRecord, Edi, kEdi);
QUORVEL_REPORT_KIND_FIELD(CrashRecord, Ebp, kEbp);
QUORVEL_REPORT_KIND_FIELD(CrashRecord, Esp, kEsp);
QUORVEL_REPORT_KIND_FIELD(CrashRecord, exceptionPointers, kExceptionPointers);
QUORVEL_REPORT_KIND_FIELD(CrashRecord, threadId, kThreadId);
QUORVEL_REPORT_KIND_FIELD(CrashRecord, faultModulePath, kFaultModulePath);
QUORVEL_REPORT_KIND_FIELD(CrashRecord, faultModuleBase, kFaultModuleBase);
QUORVEL_REPORT_KIND_FIELD(ManagedRecord, managedText1, kManagedText1);
QUORVEL_REPORT_KIND_FIELD(ManagedRecord, managedText2, kManagedText2);
QUORVEL_REPORT_KIND_FIELD(ManagedRecord, managedText3, kManagedText3);
QUORVEL_REPORT_KIND_FIELD(ManagedRecord, managedText4, kManagedText4);
QUORVEL_REPORT_KIND_FIELD(ProcessEndedRecord, endedProcessId, kEndedProcessId);
QUORVEL_REPORT_KIND_FIELD(ProcessEndedRecord, endedImagePath, kEndedImagePath);
QUORVEL_REPORT_KIND_FIELD(ProcessEndedRecord, endedExitCode, kEndedExitCode);
#undef QUORVEL_REPORT_FIELD
#undef QUORVEL_REPORT_KIND_FIELD
static_assert(sizeof(ReportFile) == kReportHeaderSize && kReportHeaderSize == report_offset::kLogArea, "layout");
static_assert(sizeof(ReportFile::fileDescription) == 2 * report_capacity::kFileDescription, "layout");
static_assert(sizeof(ReportFile::fileVersion) == 2 * report_capacity::kFileVersion, "layout");
static_assert(sizeof(ReportFile::companyName) == 2 * report_capacity::kCompanyName, "layout");
static_assert(sizeof(ReportFile::modulePath) == 2 * report_capacity::kPath, "layout");
static_assert(sizeof(ManagedRecord::managedText1) == 2 * report_capacity::kManagedShortText, "layout");
static_assert(sizeof(ManagedRecord::managedText2) == 2 * report_capacity::kManagedLongText, "layout");
static_assert(sizeof(ReportFile::abortText) == 2 * report_capacity::kAbortText, "layout");
static_assert(sizeof(ReportFile::installFailText) == 2 * report_capacity::kInstallFailText, "layout");
static_assert(sizeof(LogEntryHead) == kLogEntryHeadSize, "layout");
static_assert(sizeof(FileEntry) == kFileEntrySize, "layout");
