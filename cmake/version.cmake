# The release's version as the public headers carry it (quorvel_version.h,
# brennic_version.h under <build>/include), from the project's version.
set(QB_GENERATED_INCLUDE ${PROJECT_BINARY_DIR}/include)
foreach(product QUORVEL BRENNIC)
  string(TOLOWER ${product} name)
  set(QB_PRODUCT ${product})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${QB_GENERATED_INCLUDE}/${name}_version.h @ONLY)
endforeach()
