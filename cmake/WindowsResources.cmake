# The Windows program file's resources: the manifest, the version record and the application
# icon, and the GUI subsystem. The icon is made at build time from the Linux icons' artwork.
#   include(cmake/WindowsResources.cmake)
#   vantreo_windows_resources(TARGET)
enable_language(RC)
find_program(VANTREO_IMAGEMAGICK NAMES convert magick REQUIRED)

set(_vantreo_resources_dir ${CMAKE_CURRENT_LIST_DIR}/../src/shell/windows/resources)
set(_vantreo_icon_sizes 16 32 48 128)

function(vantreo_windows_resources target)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
  file(MAKE_DIRECTORY ${out})

  set(pngs)
  foreach(size ${_vantreo_icon_sizes})
    list(APPEND pngs ${PROJECT_SOURCE_DIR}/data/icons/vantreo-${size}.png)
  endforeach()
  set(VANTREO_RC_ICON ${CMAKE_BINARY_DIR}/vantreo.ico)
  if(NOT TARGET vantreo_windows_icon)
    # One icon for every target that asks; its frames are the PNGs as they are.
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/vantreo.ico
      COMMAND ${VANTREO_IMAGEMAGICK} ${pngs} ${CMAKE_BINARY_DIR}/vantreo.ico
      DEPENDS ${pngs}
      COMMENT "Making the Windows icon from data/icons"
      VERBATIM)
    add_custom_target(vantreo_windows_icon DEPENDS ${CMAKE_BINARY_DIR}/vantreo.ico)
  endif()

  set(VANTREO_RC_MANIFEST ${out}/vantreo.exe.manifest)
  set(VANTREO_RC_FILE_NAME $<TARGET_FILE_NAME:${target}>)
  configure_file(${_vantreo_resources_dir}/vantreo.exe.manifest.in ${VANTREO_RC_MANIFEST} @ONLY)
  configure_file(${_vantreo_resources_dir}/vantreo.rc.in ${out}/vantreo.rc.configured @ONLY)
  # The file name is a generator expression.
  file(GENERATE OUTPUT ${out}/vantreo.rc INPUT ${out}/vantreo.rc.configured)

  target_sources(${target} PRIVATE ${out}/vantreo.rc)
  set_source_files_properties(${out}/vantreo.rc PROPERTIES
    OBJECT_DEPENDS "${VANTREO_RC_MANIFEST};${CMAKE_BINARY_DIR}/vantreo.ico")
  add_dependencies(${target} vantreo_windows_icon)
  # A GUI program: no console window opens with it.
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
endfunction()
