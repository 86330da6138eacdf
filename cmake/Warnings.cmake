add_library(quorlin_warnings INTERFACE)
target_compile_options(quorlin_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(QUORLIN_WERROR)
  target_compile_options(quorlin_warnings INTERFACE -Werror)
endif()
# Every target links this one; on Windows it also names the system's
# headers' version: Windows 8 and later, whose calls (CancelIoEx,
# GetFinalPathNameByHandleW, LoadLibraryExW's search flags) the Windows
# files use, without the min and max macros or the old winsock.h.
if(WIN32)
  target_compile_definitions(quorlin_warnings INTERFACE _WIN32_WINNT=0x0602 WINVER=0x0602 WIN32_LEAN_AND_MEAN
    NOMINMAX)
endif()
