# Cross build for 64-bit Windows with Debian's mingw-w64 toolchain (g++-mingw-w64-x86-64-posix).
#   cmake -S . -B build-win -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake
# The programs are linked statically (C++ runtime, libgcc, winpthread), so dokimport.exe and
# doktool.exe need no DLL beside them. ctest runs the test programs through wine64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DOK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DOK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DOK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DOK_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DOK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -s: no symbols or debug information in the files we hand out.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -s")

# Test programs run under Wine; scripts/win-test.sh prepares the Wine prefix they use.
find_program(DOK_WINE NAMES wine)
if(DOK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DOK_WINE})
endif()
