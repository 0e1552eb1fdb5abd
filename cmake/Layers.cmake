# Each folder of src/, and each room of the framework, builds as a library
# that sees its own headers and those of the libraries it links, nothing
# else: a library's headers are reached through an include root of its own
# in the build tree, a folder of links to them. An include of a folder the
# library does not link finds no file.

set(VEXLIN_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include-roots)

# Links src/FOLDER/PATTERN, or the FILES named, into ROOT/FOLDER/, made anew.
function(vexlin_link_headers root folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "PATTERN" "FILES")
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  if(arg_FILES)
    set(headers ${arg_FILES})
  else()
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/src/${folder}
      ${PROJECT_SOURCE_DIR}/src/${folder}/${arg_PATTERN})
  endif()
  foreach(header IN LISTS headers)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder}/${header} ${root}/${folder}/${header}
      SYMBOLIC)
  endforeach()
endfunction()

# vexlin_headers(TARGET FOLDER [FILES header...]): the headers standing
# directly in src/FOLDER/ (or only those named) are TARGET's, seen by it and
# by whatever links it, as "FOLDER/header.h".
function(vexlin_headers target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "FILES")
  set(root ${VEXLIN_INCLUDE_ROOTS}/${target})
  vexlin_link_headers(${root} ${folder} PATTERN "*.h" FILES ${arg_FILES})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# vexlin_hidden_headers(NAME FOLDER): the headers of src/FOLDER/ (a room's
# detail/ or host/ folder) as an interface library NAME: only what links NAME
# sees them.
function(vexlin_hidden_headers name folder)
  add_library(${name} INTERFACE)
  set(root ${VEXLIN_INCLUDE_ROOTS}/${name})
  vexlin_link_headers(${root} ${folder} PATTERN "*.h")
  target_include_directories(${name} INTERFACE ${root})
endfunction()

# vexlin_check_links(TARGET): a program made of every object of the static
# library TARGET and of the libraries it links, nothing else. A call into a
# library TARGET does not link fails to link it. Not under the sanitizers,
# whose runtimes the program would lack.
function(vexlin_check_links target)
  if(VEXLIN_SANITIZE)
    return()
  endif()
  get_target_property(libraries ${target} LINK_LIBRARIES)
  if(NOT libraries)
    set(libraries "")
  endif()
  add_executable(${target}_links ${PROJECT_SOURCE_DIR}/cmake/LinkCheck.cpp)
  target_link_libraries(${target}_links PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>" ${libraries})
endfunction()
