# What the Windows build does differently, included by the top-level CMakeLists.txt:
# - GoogleTest is built from Debian's source package (/usr/src/googletest, package googletest),
#   as there is no mingw build of it to find;
# - the console talks to the Windows console (console/win_console_terminal.*), so no curses;
# - no benchmarks, fuzz targets, terminal tests under tmux or Debian packaging
#   (scripts/win-test.sh runs the programs under Wine instead).
set(DOK_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows build")
if(NOT EXISTS ${DOK_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${DOK_GTEST_SOURCE} (apt install googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${DOK_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

set(DOK_BENCH OFF CACHE BOOL "" FORCE)
set(DOK_FUZZ OFF CACHE BOOL "" FORCE)
# localtime_r and friends from the mingw-w64 headers.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS)
# Wide-character Windows API throughout; no min/max macros.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

# Tests that read or damage a file behind the back of a table that holds it exclusively (Windows
# refuses them the file, as it should), and one that needs two files differing only in letter
# case (one and the same file on Windows), and one that puts links to /dev and a FIFO where a
# text is looked for (Windows has neither), and the crash test's case with an outside reader, a
# Linux program that can't open the Windows paths it is given, and the same for a preview's
# originals read while it holds them and a preview checked by that reader: they run on Linux only.
set(DOK_WINDOWS_SKIPPED_TESTS
    DamagedTables.TwoTablesDifferingInCaseKeepTheirOwnFiles
    DbfTest.AppendsAreAnnouncedOnlyOnceTheIndexHoldsThem
    DbfTest.DamagedFilesRaiseTheirFaults
    DbtTest.OneMemoIsBoundedInLengthReadAndWritten
    DbtTest.WriteFaults
    NtxTest.FortySevenKeysGiveARootOverTwoBalancedLeaves
    NtxTest.RecordWritesMaintainOnlyChangedKeys
    StagingPass.OnlyWhatTheListOffersIsRead
    Tables/CrashTest.AfterAnyStopAnIndependentReaderReadsTheTable/*
    ImportTransaction.TheBoxWaitsWithNothingHeldInMemory
    WorkAreaTest.WriteOutPutsPendingChangesInTheFileAndStaysOpen
    PreviewFileSystem.TheRunWorksOnCopiesWhileTheOriginalsStayAsTheyWereAndHeld
    WithAndWithoutIndex/PreviewRun.*)
