# The stand-in's Windows libraries under the names of the simulator's own: XPLM_64.dll and
# XPWidgets_64.dll export exactly the functions of the lists the module's import libraries are
# made from, and opengl32.dll the four OpenGL calls; each only forwards to skyweave_simhost.dll.
# They sit beside skyweave-sim.exe, where Windows looks first for a DLL a module imports, so
# the stand-in's opengl32.dll records the frame's quads and lines as the Linux build does (under
# Wine it must be preferred to Wine's own: WINEDLLOVERRIDES=opengl32=n).

function(add_forwarding_library target list)
  file(STRINGS ${list} lines)
  set(forwards "")
  set(library "")
  set(in_exports FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^LIBRARY[ \t]+([^ \t]+)\\.dll")
      set(library ${CMAKE_MATCH_1})
    elseif(line MATCHES "^EXPORTS")
      set(in_exports TRUE)
    elseif(in_exports AND line MATCHES "^[ \t]*([A-Za-z_][A-Za-z0-9_]*)[ \t]*$")
      string(APPEND forwards "  ${CMAKE_MATCH_1} = skyweave_simhost.${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  if(NOT library OR NOT forwards)
    message(FATAL_ERROR "${list} names no library or no function")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  set(definition ${CMAKE_CURRENT_BINARY_DIR}/${library}.def)
  file(CONFIGURE OUTPUT ${definition} CONTENT "LIBRARY ${library}.dll\nEXPORTS\n${forwards}")
  add_library(${target} SHARED ${definition})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${library} PREFIX "" LINKER_LANGUAGE C)
  add_dependencies(${target} skyweave_simhost)
  add_dependencies(skyweave-sim ${target})
endfunction()

add_forwarding_library(standin_xplm ${PROJECT_SOURCE_DIR}/plugin/shell/XPLM_64.def)
add_forwarding_library(standin_xpwidgets ${PROJECT_SOURCE_DIR}/plugin/shell/XPWidgets_64.def)
add_forwarding_library(standin_opengl ${CMAKE_CURRENT_SOURCE_DIR}/opengl32.def)

# The stand-in shares one C++ runtime between skyweave-sim.exe and skyweave_simhost.dll (the
# plug-in module carries its own): MinGW's runtime DLLs go beside them.
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
    OUTPUT_VARIABLE runtime_file OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${runtime_file}" OR NOT EXISTS "${runtime_file}")
    message(FATAL_ERROR "MinGW's ${runtime} is missing")
  endif()
  file(COPY ${runtime_file} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endforeach()
