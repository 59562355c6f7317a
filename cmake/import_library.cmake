# use_stdcall_import_library(dll_target DEF file)
# The linker writes the DLL's import library from the DLL's own .def file, which
# names only the plain export names; a __stdcall caller refers to decorated names
# (Quorvel_Initialize@4), so that library cannot link a host. Right after each link
# it is replaced by one made with dlltool -k from a .def file that maps the decorated
# names onto the plain ones, under the same name (lib<name>.dll.a): the target and
# its installed copy are the import library hosts link against.
#
# With llvm-dlltool at hand, the same .def file also gives <name>.lib, made of short
# import members as Microsoft's linker expects them.
find_program(QB_GNU_DLLTOOL NAMES i686-w64-mingw32-dlltool dlltool)
find_program(QB_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)

function(use_stdcall_import_library target)
  cmake_parse_arguments(I "" "DEF" "" ${ARGN})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${QB_GNU_DLLTOOL} -k -d ${I_DEF} -l $<TARGET_LINKER_FILE:${target}>
    VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${I_DEF})

  if(QB_LLVM_DLLTOOL)
    # A short import member names the export either as its own symbol (undecorated)
    # or by ordinal: an export whose name differs from both ("==" in the .def file)
    # is imported by its ordinal, which the DLL's .def file fixes.
    file(READ ${I_DEF} text)
    string(REGEX REPLACE " == [^\n]*" " NONAME" text "${text}")
    set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}_msvc_import.def)
    # Copied on only when it changed, so a new configure does not remake the library.
    file(WRITE ${def}.new "${text}")
    configure_file(${def}.new ${def} COPYONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${I_DEF})
    get_target_property(name ${target} OUTPUT_NAME)
    set(library ${PROJECT_BINARY_DIR}/lib/${name}.lib)
    add_custom_command(OUTPUT ${library}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/lib
      COMMAND ${QB_LLVM_DLLTOOL} -m i386 -k -d ${def} -l ${library}
      DEPENDS ${def} VERBATIM)
    add_custom_target(${target}_msvc_import_library ALL DEPENDS ${library})
    set_property(TARGET ${target} PROPERTY QB_MSVC_IMPORT_LIBRARY ${library})
  endif()
endfunction()
