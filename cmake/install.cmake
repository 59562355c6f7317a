# What `cmake --install` puts into a prefix: the DLLs (bin/), their import libraries
# (lib/: lib<name>.dll.a for GNU linkers, <name>.lib for Microsoft's where it was
# made), the public headers (include/, with the contract headers in include/quorvel/
# and include/brennic/) and a package configuration per library
# (lib/cmake/<name>/) with the imported target <name>::<name>. The companion
# programs a host ships beside Quorvel.dll go to bin/ when they are built.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

foreach(name Quorvel Brennic)
  string(TOLOWER ${name} lower)
  install(TARGETS ${name} EXPORT ${name}Targets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/include/${lower}.h ${QB_GENERATED_INCLUDE}/${lower}_version.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  # The contracts with the programs on the other side (report file, launcher pipe,
  # product modules).
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/${lower} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  get_target_property(msvc_library ${name} QB_MSVC_IMPORT_LIBRARY)
  if(msvc_library)
    install(FILES ${msvc_library} DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()

  set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${name})
  install(EXPORT ${name}Targets NAMESPACE ${name}:: DESTINATION ${package_dir})
  set(QB_PACKAGE ${name})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/PackageConfig.cmake.in
    ${PROJECT_BINARY_DIR}/package/${name}Config.cmake INSTALL_DESTINATION ${package_dir})
  # Not architecture-independent: a 64-bit project does not take the 32-bit package.
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/${name}ConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/package/${name}Config.cmake
    ${PROJECT_BINARY_DIR}/package/${name}ConfigVersion.cmake DESTINATION ${package_dir})
endforeach()

if(QB_WITH_PROGRAMS)
  install(TARGETS quorvel_client quorvel_launcher quorvel_report RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
