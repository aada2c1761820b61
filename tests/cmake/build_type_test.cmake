# Configures the project once without a build type and once asking for Debug, and checks
# which build type each chose: a plain build is a release build, Debug only when asked.
# cmake -DSOURCE_DIR=... -DWORK_DIR=... [-DGENERATOR=...] -P build_type_test.cmake
foreach(asked IN ITEMS "" Debug)
  set(expected Release)
  set(dir ${WORK_DIR}/plain)
  set(args -DVANTREO_BUILD_PROGRAM=OFF -DVANTREO_BUILD_TESTS=OFF -DVANTREO_BUILD_BENCH=OFF)
  if(asked)
    set(expected ${asked})
    set(dir ${WORK_DIR}/${asked})
    list(APPEND args -DCMAKE_BUILD_TYPE=${asked})
  endif()
  list(APPEND args -S ${SOURCE_DIR} -B ${dir})
  if(GENERATOR)
    list(APPEND args -G ${GENERATOR})
  endif()
  file(REMOVE_RECURSE ${dir})
  # CMake takes a default build type from the environment too; this checks the project's own.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=CMAKE_BUILD_TYPE ${CMAKE_COMMAND} ${args}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring ${dir} failed:\n${output}")
  endif()
  file(STRINGS ${dir}/CMakeCache.txt line REGEX "^CMAKE_BUILD_TYPE:")
  if(NOT line MATCHES "=${expected}$")
    message(FATAL_ERROR "asked for '${asked}', got '${line}' instead of ${expected}")
  endif()
  message(STATUS "asked for '${asked}': ${line}")
  file(REMOVE_RECURSE ${dir})
endforeach()
