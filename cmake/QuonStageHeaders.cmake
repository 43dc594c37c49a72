# cmake -DSOURCE_DIR=<tree> -DSTAGE_DIR=<dir> -P QuonStageHeaders.cmake
#
# Writes the public header tree under <dir>/quon: the headers listed in
# docs/public-headers.txt (quon.hpp, the interop headers and the other
# public ones), and every header they reach through "base/", "heap/", "hosted/"
# or "interop/" includes, with those includes rewritten to "quon/base/..."
# and so on. A program then needs only <dir> on its include path and writes
# `#include <quon/quon.hpp>`; the generic directory names stay one level
# down. Headers that no public header reaches (test controls, algorithm and
# platform headers used only by the library's own sources) are not staged.
# A file is rewritten only when its text changes, so that a rebuild
# recompiles only what changed; staged files whose source is gone are
# removed.

cmake_minimum_required(VERSION 3.24)

if(NOT SOURCE_DIR OR NOT STAGE_DIR)
  message(FATAL_ERROR "QuonStageHeaders.cmake needs SOURCE_DIR and STAGE_DIR")
endif()

# The roots: the documented list of public headers. quon.hpp and every
# interop header must be on it, so that the list stays the whole interface.
file(STRINGS ${SOURCE_DIR}/docs/public-headers.txt list_lines)
set(roots "")
foreach(line IN LISTS list_lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  list(APPEND roots ${line})
endforeach()
file(STRINGS ${SOURCE_DIR}/quon.hpp umbrella_lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
set(must_list quon.hpp)
foreach(line IN LISTS umbrella_lines)
  string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*$" "\\1" included "${line}")
  list(APPEND must_list ${included})
endforeach()
file(GLOB interop_headers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/interop/*.hpp)
list(APPEND must_list ${interop_headers})
foreach(header IN LISTS must_list)
  if(NOT header IN_LIST roots)
    message(FATAL_ERROR "public header tree: ${header} is not listed in docs/public-headers.txt; "
                        "add it there (and to the manual's API map)")
  endif()
endforeach()

set(pending ${roots})
set(staged "")
while(pending)
  list(POP_FRONT pending header)
  if(header IN_LIST staged)
    continue()
  endif()
  if(NOT EXISTS ${SOURCE_DIR}/${header})
    message(FATAL_ERROR "public header tree: ${header} is included but does not exist")
  endif()
  list(APPEND staged ${header})
  file(STRINGS ${SOURCE_DIR}/${header} include_lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"(base|heap|hosted|interop)/")
  foreach(line IN LISTS include_lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*$" "\\1" included "${line}")
    if(NOT included IN_LIST staged)
      list(APPEND pending ${included})
    endif()
  endforeach()
endwhile()

foreach(header IN LISTS staged)
  file(READ ${SOURCE_DIR}/${header} text)
  string(REGEX REPLACE "(#[ \t]*include[ \t]+\")(base|heap|hosted|interop)/" "\\1quon/\\2/" text "${text}")
  set(target ${STAGE_DIR}/quon/${header})
  set(old "")
  if(EXISTS ${target})
    file(READ ${target} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${target} "${text}")
  endif()
endforeach()

# Staged files without a source any more.
file(GLOB_RECURSE present RELATIVE ${STAGE_DIR}/quon ${STAGE_DIR}/quon/*)
foreach(file IN LISTS present)
  if(NOT file IN_LIST staged)
    file(REMOVE ${STAGE_DIR}/quon/${file})
  endif()
endforeach()
