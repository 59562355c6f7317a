/*
 * Translates DWARF call frame information into the stack walker's STACK CFI text. For each FDE,
 * libdwarf is asked for the row at a pc. CfaRule and RegisterRule turn the .cfa rule and each
 * register column into postfix text, which Plus and Expression build. FdeRecords writes the first
 * row in full and later rows only with the rules that differ, stepping from row to row by the next
 * address libdwarf reports. WriteFdes runs this over one section, and WriteStackCfi reads
 * .debug_frame only when .eh_frame yields no FDE.
 */
#include "dwarf_cfi.h"

#include <libdwarf/dwarf.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace symbols {
namespace {

// DWARF's x86 register numbers (the System V numbering GCC uses for i386 PE too).
const char* const kRegisterNames[] = {"$eax", "$ecx", "$edx", "$ebx", "$esp", "$ebp", "$esi", "$edi"};
// Only columns 0 to 7 have names; any other register number makes its rule unstatable.
const Dwarf_Half kRegisterCount = 8;

std::optional<std::string> RegisterName(Dwarf_Signed reg) {
  if (reg < 0 || reg >= kRegisterCount) return std::nullopt;
  return std::string(kRegisterNames[reg]);
}

// "base offset +" / "base offset -": the walker's postfix form of base + offset.
std::string Plus(const std::string& base, Dwarf_Signed offset) {
  // Plus("$esp", 4) gives "$esp 4 +", Plus(".cfa", -8) gives ".cfa 8 -", and a zero offset leaves
  // the base as it is.
  if (offset == 0) return base;
  return base + " " + std::to_string(offset < 0 ? -offset : offset) + (offset < 0 ? " -" : " +");
}

// Unsigned LEB128: each byte adds its low 7 bits and a clear top bit ends the number; p is left
// past the bytes read. E.g. 0xE5 0x8E 0x26 gives 624485. Input that runs out returns what was read
// so far.
uint64_t ReadUleb(const uint8_t*& p, const uint8_t* end) {
  uint64_t value = 0;
  for (int shift = 0; p < end && shift < 64; shift += 7) {
    uint8_t b = *p++;
    value |= static_cast<uint64_t>(b & 0x7f) << shift;
    if (!(b & 0x80)) break;
  }
  return value;
}

// As ReadUleb, but when the last byte's 0x40 bit is set, the bits above those read are filled with
// ones; e.g. the single byte 0x7C gives -4. Input that ends mid-number returns the partial value
// unextended.
int64_t ReadSleb(const uint8_t*& p, const uint8_t* end) {
  int64_t value = 0;
  int shift = 0;
  uint8_t b = 0;
  do {
    if (p >= end) return value;
    b = *p++;
    value |= static_cast<int64_t>(b & 0x7f) << shift;
    shift += 7;
  } while ((b & 0x80) && shift < 64);
  if (shift < 64 && (b & 0x40)) value |= -(static_cast<int64_t>(1) << shift);
  return value;
}

// The expressions GCC writes for i386 frames (register + offset, dereferenced,
// offsets added) in postfix form; nothing for any other operation.
std::optional<std::string> Expression(const void* block, Dwarf_Signed length) {
  const uint8_t* p = static_cast<const uint8_t*>(block);
  const uint8_t* end = p + length;
  std::vector<std::string> stack;
  // A stack of postfix strings: each operand pushes one, and each operator rewrites the top. E.g.
  // DW_OP_breg5 with offset 8, then DW_OP_deref, leaves "$ebp 8 + ^".
  while (p < end) {
    uint8_t op = *p++;
    // Only the eight named registers are accepted as bases.
    if (op >= DW_OP_breg0 && op < DW_OP_breg0 + kRegisterCount) {
      stack.push_back(Plus(kRegisterNames[op - DW_OP_breg0], ReadSleb(p, end)));
    } else if (op == DW_OP_deref && !stack.empty()) {
      stack.back() += " ^";
    } else if (op == DW_OP_plus_uconst && !stack.empty()) {
      // The offset folds into the top entry: "$ebp 8 +" plus 4 becomes "$ebp 8 + 4 +".
      stack.back() = Plus(stack.back(), static_cast<Dwarf_Signed>(ReadUleb(p, end)));
    } else if (op >= DW_OP_lit0 && op <= DW_OP_lit31) {
      stack.push_back(std::to_string(op - DW_OP_lit0));
    } else if ((op == DW_OP_plus || op == DW_OP_minus) && stack.size() >= 2) {
      std::string right = stack.back();
      stack.pop_back();
      // The right operand is popped and appended to the left one with the operator, keeping
      // postfix order: a, b, minus gives "a b -".
      stack.back() += " " + right + (op == DW_OP_plus ? " +" : " -");
    } else {
      // Any other opcode, or an operator with too few operands, makes the whole expression
      // unstatable.
      return std::nullopt;
    }
  }
  // An expression that leaves no value or several values has no single result.
  if (stack.size() != 1) return std::nullopt;
  return stack.back();
}

using Rules = std::map<std::string, std::string>;

// The .cfa rule at pc; nothing when it cannot be stated.
std::optional<std::string> CfaRule(Dwarf_Fde fde, Dwarf_Addr pc, Dwarf_Addr& row_pc, Dwarf_Bool& more,
                                   Dwarf_Addr& next_pc) {
  Dwarf_Small type = 0;
  Dwarf_Signed offset_relevant = 0, reg = 0, offset = 0;
  Dwarf_Ptr block = nullptr;
  // row_pc, more and next_pc are passed out so FdeRecords can name the row and step to the next
  // one.
  if (dwarf_get_fde_info_for_cfa_reg3_b(fde, pc, &type, &offset_relevant, &reg, &offset, &block, &row_pc, &more,
                                        &next_pc, nullptr) != DW_DLV_OK)
    return std::nullopt;
  // Register plus offset, counted only when libdwarf marks the offset relevant. E.g. esp with
  // offset 4 gives "$esp 4 +". In the expression case below, offset carries the block's length.
  if (type == DW_EXPR_OFFSET || type == DW_EXPR_VAL_OFFSET) {
    auto name = RegisterName(reg);
    if (!name) return std::nullopt;
    return Plus(*name, offset_relevant ? offset : 0);
  }
  // DW_CFA_def_cfa_expression: the expression's value is the CFA.
  return Expression(block, offset);
}

// The rule for one register column: "" when the register keeps its value (no rule),
// nothing when it cannot be stated.
std::optional<std::string> RegisterRule(Dwarf_Fde fde, Dwarf_Half column, Dwarf_Addr pc) {
  Dwarf_Small type = 0;
  Dwarf_Signed offset_relevant = 0, reg = 0, offset = 0;
  Dwarf_Ptr block = nullptr;
  Dwarf_Addr row_pc = 0, next_pc = 0;
  Dwarf_Bool more = false;
  if (dwarf_get_fde_info_for_reg3_b(fde, column, pc, &type, &offset_relevant, &reg, &offset, &block, &row_pc, &more,
                                    &next_pc, nullptr) != DW_DLV_OK)
    return std::nullopt;
  // Saved at .cfa+N is dereferenced, e.g. offset -4 gives ".cfa 4 - ^"; val_offset is .cfa+N
  // itself; an expression gives the value at the computed address; val_expression gives the
  // computed value.
  switch (type) {
    case DW_EXPR_OFFSET:
    case DW_EXPR_VAL_OFFSET:
      // Both the same-value and undefined markers give "", so the register gets no rule.
      if (reg == DW_FRAME_SAME_VAL || reg == DW_FRAME_UNDEFINED_VAL) return std::string();
      if (reg == DW_FRAME_CFA_COL3 && offset_relevant)
        return Plus(".cfa", offset) + (type == DW_EXPR_OFFSET ? " ^" : "");
      if (!offset_relevant) return RegisterName(reg);  // DW_CFA_register
      // An offset from a register other than the CFA cannot be stated.
      return std::nullopt;
    case DW_EXPR_EXPRESSION: {
      auto address = Expression(block, offset);
      if (!address) return std::nullopt;
      return *address + " ^";
    }
    case DW_EXPR_VAL_EXPRESSION: return Expression(block, offset);
  }
  return std::nullopt;
}

// Every row of one FDE, or nothing when a .cfa or .ra rule cannot be stated.
std::optional<std::string> FdeRecords(Dwarf_Fde fde, uint32_t image_base) {
  Dwarf_Addr low = 0;
  Dwarf_Unsigned length = 0, fde_bytes_length = 0;
  Dwarf_Ptr fde_bytes = nullptr;
  Dwarf_Off cie_offset = 0, fde_offset = 0;
  Dwarf_Signed cie_index = 0;
  // The records hold 32-bit offsets from the image base, so FDEs that are empty, start below the
  // base, or end more than 32 bits past it are dropped.
  if (dwarf_get_fde_range(fde, &low, &length, &fde_bytes, &fde_bytes_length, &cie_offset, &cie_index, &fde_offset,
                          nullptr) != DW_DLV_OK ||
      length == 0 || low < image_base || low - image_base + length > UINT32_MAX)
    return std::nullopt;
  Dwarf_Cie cie = nullptr;
  Dwarf_Unsigned cie_length = 0, code_alignment = 0, instructions_length = 0;
  Dwarf_Small version = 0;
  char* augmentation = nullptr;
  Dwarf_Signed data_alignment = 0;
  Dwarf_Half return_column = 0, offset_size = 0;
  Dwarf_Ptr instructions = nullptr;
  // The CIE is read for its return-address column, which becomes .ra.
  if (dwarf_get_cie_of_fde(fde, &cie, nullptr) != DW_DLV_OK ||
      dwarf_get_cie_info_b(cie, &cie_length, &version, &augmentation, &code_alignment, &data_alignment,
                           &return_column, &instructions, &instructions_length, &offset_size,
                           nullptr) != DW_DLV_OK)
    return std::nullopt;

  std::ostringstream text;
  Rules previous;
  Dwarf_Addr pc = low;
  for (bool first = true;; first = false) {
    Dwarf_Addr row_pc = 0, next_pc = 0;
    Dwarf_Bool more = false;
    auto cfa = CfaRule(fde, pc, row_pc, more, next_pc);
    auto ra = RegisterRule(fde, return_column, pc);
    // A row without a statable .cfa or .ra, or with no rule for .ra, drops the whole FDE rather
    // than writing partial rules.
    if (!cfa || !ra || ra->empty()) return std::nullopt;
    Rules rules = {{".cfa", *cfa}, {".ra", *ra}};
    // Columns up to kRegisterCount are tried, skipping the return column, which is already .ra.
    for (Dwarf_Half column = 0; column < kRegisterCount; ++column) {
      if (column == return_column) continue;
      auto rule = RegisterRule(fde, column, pc);
      // A callee-saved register whose place cannot be stated is left to the walker.
      if (rule && !rule->empty()) rules[kRegisterNames[column]] = *rule;
    }
    std::ostringstream changes;
    for (const auto& [name, rule] : rules) {
      auto before = previous.find(name);
      // The first row lists every rule; later rows list only rules that are new or whose text
      // changed.
      if (first || before == previous.end() || before->second != rule) changes << " " << name << ": " << rule;
    }
    // A register saved earlier and restored since has its own value again.
    for (const auto& [name, rule] : previous)
      if (!rules.count(name)) changes << " " << name << ": " << name;
    // Addresses and the length are hex offsets from the image base. E.g. an FDE at 0x401000 of
    // length 0x30, with base 0x400000, begins "STACK CFI INIT 1000 30", followed by its rules in
    // name order.
    if (first) {
      text << "STACK CFI INIT " << std::hex << (low - image_base) << " " << length << std::dec << changes.str()
           << "\n";
    } else if (!changes.str().empty()) {
      // A later row is placed at the address libdwarf gives for that row, and is skipped when
      // nothing changed.
      text << "STACK CFI " << std::hex << (row_pc - image_base) << std::dec << changes.str() << "\n";
    }
    previous = rules;
    // Stops when libdwarf reports no further row, or when the next row would not advance or lies
    // outside the FDE, so pc strictly rises within the FDE's range.
    if (!more || next_pc <= pc || next_pc >= low + length) break;
    pc = next_pc;
  }
  return text.str();
}

size_t WriteFdes(Dwarf_Debug dbg, uint32_t image_base, std::ostream& out, bool eh_frame) {
  Dwarf_Cie* cies = nullptr;
  Dwarf_Fde* fdes = nullptr;
  Dwarf_Signed cie_count = 0, fde_count = 0;
  int rc = eh_frame ? dwarf_get_fde_list_eh(dbg, &cies, &cie_count, &fdes, &fde_count, nullptr)
                    : dwarf_get_fde_list(dbg, &cies, &cie_count, &fdes, &fde_count, nullptr);
  if (rc != DW_DLV_OK) return 0;
  size_t written = 0;
  // Only FDEs that produced records are counted; a missing or unreadable section counts as zero.
  for (Dwarf_Signed i = 0; i < fde_count; ++i) {
    if (auto records = FdeRecords(fdes[i], image_base)) {
      out << *records;
      ++written;
    }
  }
  // The CIE and FDE lists are freed only after all records are written, since the FDE handles
  // point into them.
  dwarf_fde_cie_list_dealloc(dbg, cies, cie_count, fdes, fde_count);
  return written;
}

}  // namespace

size_t WriteStackCfi(Dwarf_Debug dbg, uint32_t image_base, std::ostream& out) {
  // GCC writes one or the other; where both exist they describe the same code.
  size_t written = WriteFdes(dbg, image_base, out, true);
  // Writes .debug_frame only when .eh_frame gave no FDE, so the two sections never both write.
  return written ? written : WriteFdes(dbg, image_base, out, false);
}

}  // namespace symbols
