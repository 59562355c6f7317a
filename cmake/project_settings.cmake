# The settings every target of this project is built with, kept on the targets
# themselves so that a product adding this project with add_subdirectory inherits
# none of them: warnings as errors, the Unicode API, Windows 7 as the oldest system,
# and libgcc, libstdc++ and winpthreads linked in (the DLLs and programs import only
# system DLLs). Every build type keeps DWARF in the modules (-g does not change the
# code GCC makes): quorvel-symbols turns it into the collector's symbol files.
add_library(qb_project_settings INTERFACE)
target_compile_options(qb_project_settings INTERFACE $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra -Werror -g>)
target_compile_definitions(qb_project_settings INTERFACE UNICODE _UNICODE _WIN32_WINNT=0x0601 WINVER=0x0601)
target_link_options(qb_project_settings INTERFACE -static -static-libgcc -static-libstdc++)

# Gives every target defined under folder (and its sub-folders) the settings, once
# all of them exist; GoogleTest's folder lies outside and keeps its own flags.
function(apply_project_settings folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|STATIC_LIBRARY|MODULE_LIBRARY)$")
      target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:qb_project_settings>)
    endif()
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      # A CodeView record (RSDS: identifier and age) names the exact build in a
      # minidump's module list; a stack walker looks symbols up by the debug file
      # it names, so it names one (NAME.pdb, written beside the target's objects;
      # the symbols themselves come from the DWARF in the module).
      target_link_options(${target} PRIVATE -Wl,--build-id
        -Wl,--pdb=$<TARGET_FILE_BASE_NAME:${target}>.pdb)
    endif()
  endforeach()
  get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    string(FIND "${child}" "${PROJECT_SOURCE_DIR}" at)
    if(at EQUAL 0)
      apply_project_settings(${child})
    endif()
  endforeach()
endfunction()
