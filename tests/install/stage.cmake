# Installs the build BUILD_DIR under the prefix /usr into the empty scratch root STAGE_DIR, as a
# packager's DESTDIR install does.
file(REMOVE_RECURSE "${STAGE_DIR}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${STAGE_DIR}" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix /usr
  COMMAND_ERROR_IS_FATAL ANY)
