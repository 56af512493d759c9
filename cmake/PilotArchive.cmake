# Run by cpack after the .deb: Skyweave-VERSION.zip beside it, holding Skyweave/lin_x64 and
# win_x64/Skyweave.xpl, the pilot's guide and SHA256SUMS. The same modules give the same bytes:
# fixed file modes, the files in a fixed order, every time SOURCE_DATE_EPOCH (1980-01-01 when
# unset, the earliest a zip can hold), no owner.
if(CPACK_SKYWEAVE_SERVER_ONLY)
  return()
endif()
set(stage ${CPACK_PACKAGE_DIRECTORY}/pilot-archive)
set(files README.txt SHA256SUMS lin_x64/Skyweave.xpl win_x64/Skyweave.xpl)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/Skyweave/lin_x64 ${stage}/Skyweave/win_x64)
file(COPY_FILE ${CPACK_SKYWEAVE_PILOT_GUIDE} ${stage}/Skyweave/README.txt)
file(COPY_FILE ${CPACK_SKYWEAVE_LINUX_MODULE} ${stage}/Skyweave/lin_x64/Skyweave.xpl)
file(COPY_FILE ${CPACK_SKYWEAVE_WINDOWS_MODULE} ${stage}/Skyweave/win_x64/Skyweave.xpl)
set(sums "")
foreach(module lin_x64/Skyweave.xpl win_x64/Skyweave.xpl)
  file(SHA256 ${stage}/Skyweave/${module} sum)
  string(APPEND sums "${sum}  ${module}\n")
endforeach()
file(WRITE ${stage}/Skyweave/SHA256SUMS "${sums}")

set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  set(epoch 315532800)
endif()
list(TRANSFORM files PREPEND Skyweave/ OUTPUT_VARIABLE entries)
set(archive ${CPACK_PACKAGE_DIRECTORY}/Skyweave-${CPACK_PACKAGE_VERSION}.zip)
file(REMOVE ${archive})
# zip -X leaves out the extra fields (owner, access and change times); -D the folder entries.
# Zip's times are local: UTC here.
execute_process(COMMAND chmod 644 ${entries} WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND touch -d @${epoch} ${entries} WORKING_DIRECTORY ${stage}
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC zip -q -X -D ${archive} ${entries}
                WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${stage})
message(STATUS "Pilot archive: ${archive}")
