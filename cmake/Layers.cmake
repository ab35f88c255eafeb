# One static library per layer. Sources are collected from the layer's folder;
# a layer names the layers below it that it may use, and nothing else.
#
# Includes stay root-relative ("lib/files/records.h"), but the source root is
# on no include path. Each layer gets a folder of its own in the build tree,
# build/layers/<target>/, holding links to its own headers only, under their
# root-relative names; that folder is a public include directory of the
# layer. A target therefore sees the headers of the layers it links (its
# dependency closure) and nothing else: an #include across a forbidden edge
# does not compile.
#
# The layers are built with hidden visibility: the shared library vmfil32
# exports only what is marked VM_API (platform/core/export.h).

set(VM_LAYER_ROOT ${CMAKE_BINARY_DIR}/layers)

# Links every header of `files` (absolute paths below the source root) into
# `incdir` under its root-relative name.
function(vm_link_headers incdir)
  file(REMOVE_RECURSE ${incdir})
  file(MAKE_DIRECTORY ${incdir})
  foreach(f IN LISTS ARGN)
    if(NOT f MATCHES "\\.h$")
      continue()
    endif()
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${f})
    get_filename_component(sub ${rel} DIRECTORY)
    file(MAKE_DIRECTORY ${incdir}/${sub})
    file(CREATE_LINK ${f} ${incdir}/${rel} SYMBOLIC)
  endforeach()
endfunction()

# vm_layer(<target> <folder> [DEPS <targets>...] [EXCLUDE <regex>...]
#          [DEFINITIONS <defs>...])
function(vm_layer name dir)
  cmake_parse_arguments(L "" "" "DEPS;EXCLUDE;DEFINITIONS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
  foreach(ex IN LISTS L_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  vm_link_headers(${VM_LAYER_ROOT}/${name} ${srcs})
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${VM_LAYER_ROOT}/${name})
  target_link_libraries(${name} PUBLIC ${L_DEPS})
  target_compile_definitions(${name} PRIVATE ${L_DEFINITIONS})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# vm_include_probe(<name> <layer target> <header> FORBIDDEN|ALLOWED): a ctest
# that compiles a file linked to the layer which includes the header. A
# FORBIDDEN probe passes only when the compiler cannot find the header, an
# ALLOWED one only when the file compiles. The probe target is built by the
# test only.
function(vm_include_probe name layer header expect)
  set(src ${CMAKE_BINARY_DIR}/layer_probes/${name}.cpp)
  file(WRITE ${src} "#include \"${header}\"\n")
  add_library(probe_${name} OBJECT EXCLUDE_FROM_ALL ${src})
  target_link_libraries(probe_${name} PRIVATE ${layer})
  add_test(NAME layers.${name}
           COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target probe_${name})
  set_tests_properties(layers.${name} PROPERTIES RESOURCE_LOCK layer_probes)
  if(expect STREQUAL "FORBIDDEN")
    string(REPLACE "." "\\." header_re "${header}")
    set_tests_properties(layers.${name} PROPERTIES
      PASS_REGULAR_EXPRESSION "${header_re}: No such file or directory")
  endif()
endfunction()
