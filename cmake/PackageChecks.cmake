# Read by cpack before it packages: both packages come from one build that has the Windows module.
if(NOT CPACK_SKYWEAVE_WINDOWS_MODULE AND NOT CPACK_SKYWEAVE_SERVER_ONLY)
  message(FATAL_ERROR
    "The pilot's archive holds the Windows module, and this build has none: configure it with "
    "-DSKYWEAVE_WINDOWS=ON (the default), or run `cpack -D CPACK_SKYWEAVE_SERVER_ONLY=ON` in it "
    "for the operator's .deb alone.")
endif()
