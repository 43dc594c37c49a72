# The public header tree, staged in the build tree at
# ${QUON_PUBLIC_INCLUDE_DIR}/quon by QuonStageHeaders.cmake: what
# `cmake --install` installs under <prefix>/include/quon, and what the
# manual's examples and the layout checks compile against. Users put only
# <prefix>/include on their include path and write `#include <quon/quon.hpp>`.
#
# The C++ interop headers (interop/) are header-only and sit above the three
# layers: they may include the standard C++ headers and <cstdio>, and no
# layer includes them (tools/check-layers.sh). The hosted root links them in
# so that the tests and the demo can use them.
set(QUON_PUBLIC_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
if(NOT EXISTS ${QUON_LAYER_ROOTS}/hosted/interop)
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/interop ${QUON_LAYER_ROOTS}/hosted/interop SYMBOLIC)
endif()

file(GLOB_RECURSE quon_header_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/base/*.hpp ${PROJECT_SOURCE_DIR}/base/*.inc
  ${PROJECT_SOURCE_DIR}/heap/*.hpp ${PROJECT_SOURCE_DIR}/heap/*.inc
  ${PROJECT_SOURCE_DIR}/hosted/*.hpp ${PROJECT_SOURCE_DIR}/hosted/*.inc
  ${PROJECT_SOURCE_DIR}/interop/*.hpp)
set(quon_public_headers_stamp ${PROJECT_BINARY_DIR}/quon-public-headers.stamp)
add_custom_command(OUTPUT ${quon_public_headers_stamp}
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DSTAGE_DIR=${QUON_PUBLIC_INCLUDE_DIR}
          -P ${PROJECT_SOURCE_DIR}/cmake/QuonStageHeaders.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${quon_public_headers_stamp}
  DEPENDS ${quon_header_sources} ${PROJECT_SOURCE_DIR}/quon.hpp ${PROJECT_SOURCE_DIR}/docs/public-headers.txt
          ${PROJECT_SOURCE_DIR}/cmake/QuonStageHeaders.cmake
  COMMENT "Staging the public headers"
  VERBATIM)
add_custom_target(quon_public_headers ALL DEPENDS ${quon_public_headers_stamp})
