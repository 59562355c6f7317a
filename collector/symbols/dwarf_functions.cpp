/*
 * Builds a module's function list (address, size, name and source lines) from its DWARF debug
 * info. ReadFunctions visits each compile unit. ReadLines collects the line-table spans and one
 * file numbering shared by all units. WalkDies descends through namespaces and classes, recording
 * each subprogram's address ranges under a name from FunctionName. Afterwards, functions and spans
 * are sorted by start address. Each function inside the image gets an rva and size relative to
 * image_base, and takes the clipped parts of the spans that overlap it as its lines.
 */
#include "dwarf_functions.h"

#include <libdwarf/dwarf.h>

#include <algorithm>
#include <map>

#include "demangle.h"

namespace symbols {
namespace {

struct AddressRange {
  // Half-open: high is the first address past the range.
  Dwarf_Addr low, high;
};

// A span of code that one line-table row covers.
struct LineSpan {
  Dwarf_Addr low, high;
  // file is an index into the files list that ReadLines fills.
  uint32_t line, file;
};

// One compile unit's walk. version decides how DW_AT_ranges is read, and functions collects each
// (range, name) pair found.
struct CuReader {
  Dwarf_Debug dbg;
  Dwarf_Half version;
  std::vector<std::pair<AddressRange, std::string>> functions;
  // The scope of every function declaration seen so far: a definition outside its
  // class or namespace refers back to one (GCC writes declarations first).
  std::map<Dwarf_Off, std::string> scopes;
};

std::string StringAttribute(Dwarf_Die die, Dwarf_Half name) {
  Dwarf_Attribute attr = nullptr;
  if (dwarf_attr(die, name, &attr, nullptr) != DW_DLV_OK) return "";
  char* text = nullptr;
  // Empty when the attribute is missing or does not hold a string. The text is copied before the
  // attribute is freed.
  std::string value = dwarf_formstring(attr, &text, nullptr) == DW_DLV_OK ? text : "";
  dwarf_dealloc_attribute(attr);
  return value;
}

// The DIE another one refers to (a definition's declaration, an instance's origin).
Dwarf_Die ReferencedDie(Dwarf_Debug dbg, Dwarf_Die die, Dwarf_Half name) {
  Dwarf_Attribute attr = nullptr;
  // The returned DIE belongs to the caller, who must free it; the offset is section-global, so the
  // target may lie in another unit.
  if (dwarf_attr(die, name, &attr, nullptr) != DW_DLV_OK) return nullptr;
  Dwarf_Off offset = 0;
  Dwarf_Die target = nullptr;
  if (dwarf_global_formref(attr, &offset, nullptr) != DW_DLV_OK ||
      dwarf_offdie_b(dbg, offset, true, &target, nullptr) != DW_DLV_OK)
    target = nullptr;
  dwarf_dealloc_attribute(attr);
  return target;
}

// The source name: the demangled linkage name when there is one (it carries scope
// and parameters), else the plain name with the enclosing namespaces and classes.
std::string FunctionName(CuReader& cu, Dwarf_Die die, const std::string& scope, int depth = 0) {
  for (Dwarf_Half attr : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name}) {
    std::string linkage = StringAttribute(die, attr);
    if (!linkage.empty()) {
      std::string demangled = Demangle(linkage);
      // When demangling fails, the mangled name is kept rather than lost.
      return demangled.empty() ? linkage : demangled;
    }
  }
  // Follows specification and abstract_origin links up to four levels deep, e.g. an inlined
  // instance to its origin, and on to that one's declaration. The scope recorded for the target,
  // when it was already seen, replaces the caller's.
  if (depth < 4) {
    for (Dwarf_Half attr : {DW_AT_specification, DW_AT_abstract_origin}) {
      Dwarf_Die target = ReferencedDie(cu.dbg, die, attr);
      if (!target) continue;
      Dwarf_Off offset = 0;
      dwarf_dieoffset(target, &offset, nullptr);
      auto known = cu.scopes.find(offset);
      std::string name = FunctionName(cu, target, known == cu.scopes.end() ? scope : known->second, depth + 1);
      dwarf_dealloc_die(target);
      if (!name.empty()) return name;
    }
  }
  std::string name = StringAttribute(die, DW_AT_name);
  // E.g. the name "run" in scope "app::Worker" gives "app::Worker::run"; a DIE with no name gives
  // "" even when there is a scope.
  return name.empty() || scope.empty() ? name : scope + "::" + name;
}

std::vector<AddressRange> DieRanges(CuReader& cu, Dwarf_Die die) {
  std::vector<AddressRange> ranges;
  Dwarf_Addr low = 0, high = 0;
  Dwarf_Half form = 0;
  enum Dwarf_Form_Class form_class = DW_FORM_CLASS_UNKNOWN;
  if (dwarf_lowpc(die, &low, nullptr) == DW_DLV_OK &&
      dwarf_highpc_b(die, &high, &form, &form_class, nullptr) == DW_DLV_OK) {
    // A high_pc of constant class is a length from low_pc: low 0x1000 with 0x40 gives [0x1000,
    // 0x1040).
    if (form_class == DW_FORM_CLASS_CONSTANT) high += low;
    ranges.push_back({low, high});
    return ranges;
  }
  Dwarf_Attribute attr = nullptr;
  if (dwarf_attr(die, DW_AT_ranges, &attr, nullptr) != DW_DLV_OK) return ranges;
  // DWARF 5 reaches its range list through an index (rnglistx) or an offset; earlier versions use
  // an offset into .debug_ranges.
  if (cu.version >= 5) {
    Dwarf_Half attr_form = 0;
    Dwarf_Unsigned value = 0;
    dwarf_whatform(attr, &attr_form, nullptr);
    bool have = attr_form == DW_FORM_rnglistx ? dwarf_formudata(attr, &value, nullptr) == DW_DLV_OK
                                              : dwarf_global_formref(attr, &value, nullptr) == DW_DLV_OK;
    Dwarf_Rnglists_Head head = nullptr;
    Dwarf_Unsigned count = 0, global = 0;
    if (have && dwarf_rnglists_get_rle_head(attr, attr_form, value, &head, &count, &global, nullptr) == DW_DLV_OK) {
      for (Dwarf_Unsigned i = 0; i < count; ++i) {
        unsigned length = 0, code = 0;
        Dwarf_Unsigned raw1 = 0, raw2 = 0, cooked1 = 0, cooked2 = 0;
        Dwarf_Bool unavailable = false;
        if (dwarf_get_rnglists_entry_fields_a(head, i, &length, &code, &raw1, &raw2, &unavailable, &cooked1, &cooked2,
                                              nullptr) != DW_DLV_OK)
          break;
        // End and base-address entries carry no range of their own; other entries are kept from
        // their cooked addresses when nonempty and available.
        if (code != DW_RLE_end_of_list && code != DW_RLE_base_address && code != DW_RLE_base_addressx &&
            !unavailable && cooked2 > cooked1)
          ranges.push_back({cooked1, cooked2});
      }
      dwarf_dealloc_rnglists_head(head);
    }
  } else {
    Dwarf_Off offset = 0, real = 0;
    Dwarf_Ranges* list = nullptr;
    Dwarf_Signed count = 0;
    Dwarf_Unsigned bytes = 0;
    if (dwarf_global_formref(attr, &offset, nullptr) == DW_DLV_OK &&
        dwarf_get_ranges_b(cu.dbg, offset, die, &real, &list, &count, &bytes, nullptr) == DW_DLV_OK) {
      Dwarf_Addr base = 0;
      dwarf_lowpc(die, &base, nullptr);
      for (Dwarf_Signed i = 0; i < count; ++i) {
        // Only plain entries with a nonempty range are kept.
        if (list[i].dwr_type == DW_RANGES_ENTRY && list[i].dwr_addr2 > list[i].dwr_addr1)
          ranges.push_back({list[i].dwr_addr1, list[i].dwr_addr2});
      }
      dwarf_ranges_dealloc(cu.dbg, list, count);
    }
  }
  dwarf_dealloc_attribute(attr);
  return ranges;
}

void WalkDies(CuReader& cu, Dwarf_Die die, const std::string& scope) {
  while (die) {
    Dwarf_Half tag = 0;
    dwarf_tag(die, &tag, nullptr);
    std::string inner = scope;
    if (tag == DW_TAG_subprogram) {
      Dwarf_Off offset = 0;
      // Every subprogram's offset is recorded, even one with no code, so a later definition that
      // refers back to it gets the declaration's scope.
      if (dwarf_dieoffset(die, &offset, nullptr) == DW_DLV_OK) cu.scopes[offset] = scope;
      auto ranges = DieRanges(cu, die);
      if (!ranges.empty()) {
        std::string name = FunctionName(cu, die, scope);
        for (const auto& r : ranges) cu.functions.push_back({r, name});
      }
    } else if (tag == DW_TAG_namespace || tag == DW_TAG_class_type || tag == DW_TAG_structure_type ||
               tag == DW_TAG_union_type) {
      std::string name = StringAttribute(die, DW_AT_name);
      // Any unnamed namespace, class, structure or union is labeled "(anonymous namespace)". E.g.
      // namespace app inside an unnamed namespace gives "(anonymous namespace)::app".
      inner = scope.empty() ? (name.empty() ? "(anonymous namespace)" : name)
                            : scope + "::" + (name.empty() ? "(anonymous namespace)" : name);
    }
    // Functions nest only inside scopes; a function's children are its locals.
    Dwarf_Die child = nullptr;
    if (tag != DW_TAG_subprogram && dwarf_child(die, &child, nullptr) == DW_DLV_OK) WalkDies(cu, child, inner);
    Dwarf_Die next = nullptr;
    // The sibling is fetched before the current DIE is freed.
    if (dwarf_siblingof_b(cu.dbg, die, true, &next, nullptr) != DW_DLV_OK) next = nullptr;
    dwarf_dealloc_die(die);
    die = next;
  }
}

void ReadLines(Dwarf_Debug dbg, Dwarf_Die cu_die, std::map<std::string, uint32_t>& file_numbers, std::vector<std::string>& files,
               std::vector<LineSpan>& spans) {
  Dwarf_Unsigned version = 0;
  Dwarf_Small table_count = 0;
  Dwarf_Line_Context context = nullptr;
  if (dwarf_srclines_b(cu_die, &version, &table_count, &context, nullptr) != DW_DLV_OK) return;
  Dwarf_Line* lines = nullptr;
  Dwarf_Signed count = 0;
  if (dwarf_srclines_from_linecontext(context, &lines, &count, nullptr) == DW_DLV_OK) {
    for (Dwarf_Signed i = 0; i + 1 < count; ++i) {
      Dwarf_Bool end = false;
      dwarf_lineendsequence(lines[i], &end, nullptr);
      // An end-of-sequence row closes a sequence and starts no span.
      if (end) continue;
      Dwarf_Addr low = 0, high = 0;
      Dwarf_Unsigned number = 0;
      char* source = nullptr;
      // Rows whose address does not advance, or that lack a line or file, add nothing.
      if (dwarf_lineaddr(lines[i], &low, nullptr) != DW_DLV_OK ||
          dwarf_lineaddr(lines[i + 1], &high, nullptr) != DW_DLV_OK || high <= low ||
          dwarf_lineno(lines[i], &number, nullptr) != DW_DLV_OK ||
          dwarf_linesrc(lines[i], &source, nullptr) != DW_DLV_OK)
        continue;
      // Files are numbered in order of first appearance across all units, so the same path keeps
      // one number everywhere.
      auto [it, added] = file_numbers.emplace(source, static_cast<uint32_t>(files.size()));
      if (added) files.push_back(source);
      dwarf_dealloc(dbg, source, DW_DLA_STRING);
      spans.push_back({low, high, static_cast<uint32_t>(number), it->second});
    }
  }
  // The context is freed even when its lines could not be read.
  dwarf_srclines_dealloc_b(context);
}

}  // namespace

bool ReadFunctions(Dwarf_Debug dbg, uint32_t image_base, Functions& out, std::string& error) {
  std::vector<std::pair<AddressRange, std::string>> found;
  std::vector<LineSpan> spans;
  std::map<std::string, uint32_t> file_numbers;
  for (;;) {
    Dwarf_Half version = 0, cu_type = 0;
    Dwarf_Unsigned next = 0;
    Dwarf_Error err = nullptr;
    int rc = dwarf_next_cu_header_d(dbg, true, nullptr, &version, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    &next, &cu_type, &err);
    // No entry means every unit has been read.
    if (rc == DW_DLV_NO_ENTRY) break;
    if (rc == DW_DLV_ERROR) {
      error = std::string("reading DWARF units: ") + dwarf_errmsg(err);
      dwarf_dealloc_error(dbg, err);
      return false;
    }
    Dwarf_Die cu_die = nullptr;
    // With a null DIE, siblingof gives the current unit's root; a unit without one is skipped.
    if (dwarf_siblingof_b(dbg, nullptr, true, &cu_die, nullptr) != DW_DLV_OK) continue;
    ReadLines(dbg, cu_die, file_numbers, out.files, spans);
    CuReader cu{dbg, version, {}, {}};
    Dwarf_Die child = nullptr;
    if (dwarf_child(cu_die, &child, nullptr) == DW_DLV_OK) WalkDies(cu, child, "");
    dwarf_dealloc_die(cu_die);
    // Functions from all units are pooled, then sorted together below.
    found.insert(found.end(), cu.functions.begin(), cu.functions.end());
  }

  // Code the linker dropped keeps its DWARF with address 0: below the image.
  auto outside = [&](Dwarf_Addr low, Dwarf_Addr high) {
    // E.g. with base 0x400000, a range starting at 0 lies below the base and is skipped; so is an
    // empty range, or one ending more than 32 bits past the base.
    return low < image_base || high <= low || high - image_base > UINT32_MAX;
  };
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first.low < b.first.low; });
  std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.low < b.low; });
  for (const auto& [range, name] : found) {
    if (outside(range.low, range.high)) continue;
    // Ranges with equal starts sit together after sorting; only the first of them is kept.
    if (!out.functions.empty() && out.functions.back().rva == range.low - image_base) continue;
    Function f;
    f.rva = static_cast<uint32_t>(range.low - image_base);
    f.size = static_cast<uint32_t>(range.high - range.low);
    // A function with no name at all still gets an entry, under "<name omitted>".
    f.name = name.empty() ? "<name omitted>" : name;
    // The first span ending after the function's start.
    auto first = std::lower_bound(spans.begin(), spans.end(), range.low,
                                  [](const LineSpan& s, Dwarf_Addr a) { return s.high <= a; });
    // Spans are sorted by start only; one that started earlier may still overlap.
    for (auto it = first == spans.begin() ? first : std::prev(first); it != spans.end() && it->low < range.high; ++it) {
      Dwarf_Addr low = std::max(it->low, range.low), high = std::min(it->high, range.high);
      if (high <= low) continue;
      f.lines.push_back({static_cast<uint32_t>(low - image_base), static_cast<uint32_t>(high - low), it->line, it->file});
    }
    out.functions.push_back(std::move(f));
  }
  return true;
}

}  // namespace symbols
