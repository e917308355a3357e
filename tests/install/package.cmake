# Builds the Debian package of the build BUILD_DIR into the emptied directory PACKAGE_DIR, CPack's
# own working files included, so that nothing of it lands in the build tree.
file(REMOVE_RECURSE "${PACKAGE_DIR}")
execute_process(
  COMMAND "${CPACK}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${PACKAGE_DIR}"
  COMMAND_ERROR_IS_FATAL ANY)
