# debian_source(PACKAGE UPSTREAM_VERSION OUT_VAR): unpacks Debian's source package of PACKAGE at
# UPSTREAM_VERSION (Debian's patches applied) into the build folder, once, and sets OUT_VAR to
# its folder. The newest Debian revision of that version that the package sources serve wins;
# an older one is taken only when a newer cannot be downloaded, and then with a warning.
# Needs source package entries in apt's lists, which tools/setup.sh adds.
function(debian_source package upstream_version out_var)
  set(folder ${CMAKE_BINARY_DIR}/third_party/${package}-${upstream_version})
  set(${out_var} ${folder} PARENT_SCOPE)
  if(EXISTS ${folder}/CMakeLists.txt)
    return()
  endif()

  execute_process(COMMAND apt-cache showsrc ${package}
    OUTPUT_VARIABLE description RESULT_VARIABLE result ERROR_QUIET)
  string(REGEX MATCHALL "\nVersion: ${upstream_version}-[^\n]+" versions "\n${description}")
  list(TRANSFORM versions REPLACE "\nVersion: " "")
  list(REMOVE_DUPLICATES versions)
  list(SORT versions COMPARE NATURAL ORDER DESCENDING)
  if(NOT result EQUAL 0 OR NOT versions)
    message(FATAL_ERROR "apt knows no source package ${package} ${upstream_version}: "
                        "tools/setup.sh enables Debian's source packages")
  endif()

  list(GET versions 0 newest)
  set(download ${CMAKE_BINARY_DIR}/third_party/${package}-download)
  foreach(version IN LISTS versions)
    file(REMOVE_RECURSE ${download})
    file(MAKE_DIRECTORY ${download})
    execute_process(COMMAND apt-get source -qq ${package}=${version}
      WORKING_DIRECTORY ${download} RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)
    if(result EQUAL 0 AND EXISTS ${download}/${package}-${upstream_version})
      if(NOT version STREQUAL newest)
        message(WARNING "${package} ${newest} could not be downloaded; building ${version}")
      endif()
      message(STATUS "${package}: Debian source ${version}")
      file(RENAME ${download}/${package}-${upstream_version} ${folder})
      file(REMOVE_RECURSE ${download})
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "cannot download the source package ${package} (${versions}):\n${log}")
endfunction()
