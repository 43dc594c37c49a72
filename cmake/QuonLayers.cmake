# quon_layer(name [lower layers...])
#
# Creates the object library quon_<name> from every .cpp under <name>/ and an
# interface target quon_<name>_interface carrying its include root. The root
# is a directory of links that holds this layer and the layers below it only:
# a header of a higher layer is simply not found.
set(QUON_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layer-roots)

function(quon_layer name)
  set(root ${QUON_LAYER_ROOTS}/${name})
  file(MAKE_DIRECTORY ${root})
  foreach(layer IN ITEMS ${name} ${ARGN})
    if(NOT EXISTS ${root}/${layer})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${layer} ${root}/${layer} SYMBOLIC)
    endif()
  endforeach()

  add_library(quon_${name}_interface INTERFACE)
  target_compile_features(quon_${name}_interface INTERFACE cxx_std_20)
  target_include_directories(quon_${name}_interface INTERFACE
    $<BUILD_INTERFACE:${root}>
    $<INSTALL_INTERFACE:include>)  # the public tree: <quon/...>
  foreach(lower IN ITEMS ${ARGN})
    target_link_libraries(quon_${name}_interface INTERFACE quon_${lower}_interface)
  endforeach()

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${name}/*.cpp)
  add_library(quon_${name} OBJECT ${sources})
  # Only this layer's own root: the roots of lower layers would not add
  # anything, and the roots of higher layers are never reachable from here.
  target_include_directories(quon_${name} PRIVATE ${root})
  # Calls between the library's own functions need not allow for another
  # definition taking their place at load time, so they can be inlined.
  target_compile_options(quon_${name} PRIVATE ${QUON_WARNINGS} -fno-semantic-interposition)
endfunction()
