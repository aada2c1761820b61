# The Debian package, made by CPack from the install rules:
#   cpack --config build/release/CPackConfig.cmake -B build/release
# (scripts/make-package does the whole thing). Dependencies come from dpkg-shlibdeps
# on the installed program, so they follow whatever the build linked.
set(VANTREO_PACKAGE_MAINTAINER "Vantreo <packages@vantreo.app>"
  CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantreo)
set(CPACK_PACKAGE_VENDOR Vantreo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VANTREO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The control file's long description: lines of at most 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Vantreo turns a screen into a live countdown board: the team's name or logo,"
  "the clock, the next track event with a countdown to its start and, while it"
  "runs, PITLANE OPEN with a countdown to its end, the next events, and a bar for"
  "briefings and scrutineering that flashes as their start approaches."
  "An operator edits the schedule and the display in small panels over the board.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VANTREO_MAKER_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})

# Only a release build without the test hooks is packaged (cmake/PackageCheck.cmake):
# test hooks answer file dialogs from the environment, debug builds open the inspector.
set(CPACK_VANTREO_TEST_HOOKS ${VANTREO_TEST_HOOKS})
set(CPACK_VANTREO_BUILD_TYPE ${CMAKE_BUILD_TYPE})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageCheck.cmake)

include(CPack)
