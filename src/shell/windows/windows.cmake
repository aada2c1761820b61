# The Windows shell (Win32 window + WebView2), included by ../CMakeLists.txt for WIN32 builds.
#
# vantreo_shell: what both shells share (../*.cpp) and every windows/*.cpp that needs only the
#   Win32 API; the tests under tests/shell/windows link it and run under Wine.
# vantreo (vantreo.exe, in this build folder): the program; adds what needs WebView2.h
#   (windows/webview2.cpp, windows/window.cpp) and the program file's resources.

# The WebView2 SDK restored by scripts/windows-deps (NuGet package Microsoft.Web.WebView2).
file(GLOB _webview2_headers "${VANTREO_WINDOWS_DEPS}/nuget/microsoft.web.webview2/*/build/native/include/WebView2.h")
set(VANTREO_WEBVIEW2_SDK "" CACHE PATH "The build/native folder of the Microsoft.Web.WebView2 package")
if(NOT VANTREO_WEBVIEW2_SDK AND _webview2_headers)
  list(GET _webview2_headers -1 _webview2_header)
  get_filename_component(_webview2_include "${_webview2_header}" DIRECTORY)
  get_filename_component(VANTREO_WEBVIEW2_SDK "${_webview2_include}" DIRECTORY)
endif()

set(_windows_dir ${CMAKE_CURRENT_SOURCE_DIR}/windows)
file(GLOB vantreo_shell_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${_windows_dir}/*.cpp)

# The QR code's library: the C++ sources of Debian's qr-code-generator (what Linux links as
# libqrcodegencpp), unpacked by scripts/windows-deps and compiled here as a small library.
set(VANTREO_QRCODEGEN_SOURCE "${VANTREO_WINDOWS_DEPS}/qrcodegen" CACHE PATH "The folder with qrcodegen.hpp and qrcodegen.cpp")
if(EXISTS "${VANTREO_QRCODEGEN_SOURCE}/qrcodegen.cpp" AND EXISTS "${VANTREO_QRCODEGEN_SOURCE}/qrcodegen.hpp")
  add_library(qrcodegencpp STATIC "${VANTREO_QRCODEGEN_SOURCE}/qrcodegen.cpp")
  target_include_directories(qrcodegencpp SYSTEM PUBLIC "${VANTREO_QRCODEGEN_SOURCE}")
  set(VANTREO_QRCODEGEN ON CACHE INTERNAL "")
else()
  # Without it no other screens (and no program): the rest of the shell and its tests still build.
  message(STATUS "vantreo.exe is not built: no qr-code-generator sources (run scripts/windows-deps)")
  list(REMOVE_ITEM vantreo_shell_sources ${CMAKE_CURRENT_SOURCE_DIR}/qr_code.cpp ${CMAKE_CURRENT_SOURCE_DIR}/screen_server.cpp)
  set(VANTREO_QRCODEGEN OFF CACHE INTERNAL "")
endif()
# The loopback stand-in for WebView2 exists in test builds only.
if(NOT VANTREO_TEST_HOOKS)
  list(REMOVE_ITEM vantreo_shell_sources ${_windows_dir}/loopback_web_view.cpp)
endif()
set(vantreo_program_sources ${vantreo_shell_sources})
list(FILTER vantreo_shell_sources EXCLUDE REGEX "/windows/(webview2|window)\\.cpp$")
# The garage window's ports and the console are a library of their own (top CMakeLists.txt).
list(FILTER vantreo_shell_sources EXCLUDE REGEX "/windows/(window_placer|display_awake|autostart|console)\\.cpp$")
list(FILTER vantreo_program_sources INCLUDE REGEX "/windows/(webview2|window)\\.cpp$")

set(vantreo_shell_definitions
  VANTREO_DEVTOOLS=$<IF:$<CONFIG:Debug>,1,0>
  VANTREO_TEST_HOOKS=$<IF:$<BOOL:${VANTREO_TEST_HOOKS}>,1,0>
  VANTREO_VERSION="${PROJECT_VERSION}"
  UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)

add_library(vantreo_shell STATIC ${vantreo_shell_sources})
target_link_libraries(vantreo_shell PUBLIC vantreo_app vantreo_page vantreo_windows_ports Threads::Threads
  user32 gdi32 shell32 ole32 oleaut32 uuid shlwapi urlmon advapi32 version
  PRIVATE vantreo_warnings)
target_compile_definitions(vantreo_shell PUBLIC ${vantreo_shell_definitions})
if(VANTREO_QRCODEGEN)
  target_link_libraries(vantreo_shell PRIVATE qrcodegencpp)
endif()

if(NOT VANTREO_QRCODEGEN)
  set(VANTREO_WINDOWS_PROGRAM OFF CACHE INTERNAL "")
  return()
endif()
if(NOT VANTREO_WEBVIEW2_SDK OR NOT EXISTS "${VANTREO_WEBVIEW2_SDK}/include/WebView2.h")
  message(STATUS "vantreo.exe is not built: no WebView2 SDK (run scripts/windows-deps or set VANTREO_WEBVIEW2_SDK)")
  set(VANTREO_WINDOWS_PROGRAM OFF CACHE INTERNAL "")
  return()
endif()
set(VANTREO_WINDOWS_PROGRAM ON CACHE INTERNAL "")

add_executable(vantreo ${PROJECT_SOURCE_DIR}/src/main.cpp ${vantreo_program_sources})
# The manifest, version record and icon, and the GUI subsystem (cmake/WindowsResources.cmake).
vantreo_windows_resources(vantreo)
# Debian's MinGW headers spell eventtoken.h in lower case; WebView2.h asks for EventToken.h.
target_include_directories(vantreo SYSTEM PRIVATE ${_windows_dir}/sdk_compat "${VANTREO_WEBVIEW2_SDK}/include")
target_link_libraries(vantreo PRIVATE vantreo_shell vantreo_warnings)
# The loader is loaded at run time (LoadLibraryW), so it goes beside the program.
add_custom_command(TARGET vantreo POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${VANTREO_WEBVIEW2_SDK}/x64/WebView2Loader.dll"
    $<TARGET_FILE_DIR:vantreo>/WebView2Loader.dll
  VERBATIM)
set(VANTREO_WEBVIEW2_LOADER "${VANTREO_WEBVIEW2_SDK}/x64/WebView2Loader.dll" CACHE INTERNAL "")
