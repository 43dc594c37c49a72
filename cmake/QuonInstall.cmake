# `cmake --install`: headers, libquon.so, the CMake package (find_package(Quon)
# gives Quon::quon, whose headers the consumer sees as system headers and
# whose C++20 requirement is a compile feature) and the pkg-config file
# quon.pc.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS quon quon_base_interface quon_heap_interface quon_hosted_interface
  EXPORT QuonTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The staged public tree (QuonPublicHeaders.cmake): <prefix>/include/quon
# holds quon.hpp, the interop headers and what they include, so that a
# program with <prefix>/include on its path writes <quon/quon.hpp>.
install(DIRECTORY ${QUON_PUBLIC_INCLUDE_DIR}/quon DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT QuonTargets NAMESPACE Quon:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Quon)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QuonConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QuonConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Quon)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuonConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuonConfig.cmake ${PROJECT_BINARY_DIR}/QuonConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Quon)

# The .pc file finds the prefix relative to itself, so the installed tree can move.
file(RELATIVE_PATH QUON_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" QUON_PC_TO_PREFIX "${QUON_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/quon.pc.in ${PROJECT_BINARY_DIR}/quon.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quon.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
