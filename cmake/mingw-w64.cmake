# Toolchain for a native 64-bit Windows build, cross-compiled with mingw-w64.
# Requires the -posix flavour (its libstdc++ has std::thread and std::mutex);
# everything is linked statically so no libstdc++ or libgcc DLL is needed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VENKALO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VENKALO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VENKALO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VENKALO_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VENKALO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Windows programs built here run through Wine: see cmake/platform.cmake.
