# The settings every target of this project is built with, kept on the targets
# themselves so that a product adding this project with add_subdirectory inherits
# none of them: warnings as errors, the Unicode API, Windows 7 as the oldest system,
# and libgcc, libstdc++ and winpthreads linked in (the DLLs and programs import only
# system DLLs).
add_library(qb_project_settings INTERFACE)
target_compile_options(qb_project_settings INTERFACE $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra -Werror>)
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
  endforeach()
  get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    string(FIND "${child}" "${PROJECT_SOURCE_DIR}" at)
    if(at EQUAL 0)
      apply_project_settings(${child})
    endif()
  endforeach()
endfunction()
