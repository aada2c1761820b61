# Run by CPack before it builds the package; stops it for a build that must not be shipped.
if(CPACK_VANTREO_TEST_HOOKS)
  message(FATAL_ERROR "this build has VANTREO_TEST_HOOKS=ON; package only a build configured with -DVANTREO_TEST_HOOKS=OFF")
endif()
if(NOT CPACK_VANTREO_BUILD_TYPE STREQUAL "Release")
  message(FATAL_ERROR "this is a ${CPACK_VANTREO_BUILD_TYPE} build; package only a build configured with -DCMAKE_BUILD_TYPE=Release")
endif()
