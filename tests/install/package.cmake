# Builds the Debian package into the emptied directory PACKAGE_DIR as a Debian package build does:
# the programs of SOURCE_DIR built afresh by the system's compiler, whichever the tests were built
# with, and the generator GENERATOR, with no build type of their own and the flags that
# dpkg-buildflags (DPKG_BUILDFLAGS) gives with every hardening feature on, then packaged by CPACK.
# Everything, CPack's working files included, stays in PACKAGE_DIR. WERROR passes SUITE_WERROR
# on, so that warnings the distribution's flags bring fail the build too.
file(REMOVE_RECURSE "${PACKAGE_DIR}")
if(NOT DPKG_BUILDFLAGS)
  message(FATAL_ERROR "The package is built with the flags of dpkg-buildflags, which the build did not find (dpkg-dev)")
endif()
set(ENV{DEB_BUILD_MAINT_OPTIONS} "hardening=+all")
foreach(flags CPPFLAGS CXXFLAGS LDFLAGS)
  # Run from the source tree, so that the file prefix map it gives names the sources as ".".
  execute_process(COMMAND "${DPKG_BUILDFLAGS}" --get ${flags}
    WORKING_DIRECTORY "${SOURCE_DIR}"
    OUTPUT_VARIABLE ${flags} OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()

set(build_dir "${PACKAGE_DIR}/build")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build_dir}" -G "${GENERATOR}"
          -DCMAKE_BUILD_TYPE=None
          "-DCMAKE_CXX_FLAGS=${CPPFLAGS} ${CXXFLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LDFLAGS}"
          -DSUITE_TESTS=OFF -DSUITE_WERROR=${WERROR}
  OUTPUT_QUIET
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build_dir}" COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND "${CPACK}" -G DEB --config "${build_dir}/CPackConfig.cmake" -B "${PACKAGE_DIR}"
  COMMAND_ERROR_IS_FATAL ANY)
