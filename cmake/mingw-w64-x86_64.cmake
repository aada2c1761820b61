# Cross build of the core and its tests for 64-bit Windows with MinGW-w64 (posix threads),
# run under Wine. The test dependencies come from scripts/windows-deps, built with this file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Only MinGW's own files and the prefix of scripts/windows-deps: the host's packages would put
# /usr/include ahead of MinGW's headers.
get_filename_component(_vantreo_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(VANTREO_WINDOWS_DEPS "${_vantreo_root}/build/windows-deps" CACHE PATH "Prefix of the cross-built test dependencies")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${VANTREO_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static, so Wine needs no MinGW DLLs. GCC 12 then defines std::type_info::operator== twice
# under C++23 (libstdc++ and every object using it); the copies are identical.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--allow-multiple-definition")

# ctest and test discovery run the programs through Wine, in a Wine prefix of their own.
set(CMAKE_CROSSCOMPILING_EMULATOR "${_vantreo_root}/scripts/wine-run")
