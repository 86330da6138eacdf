# cmake -DGROFF=groff -DPAGE=page.1 -P render_page.cmake
# Fails on anything groff says about the page, at a terminal's width (man's
# 80 columns, as lintian checks) and in a narrow one, and on a line of the
# page at 80 columns that runs past them (an example too long for its block).
foreach(_width 78n 60n)
  execute_process(COMMAND ${GROFF} -t -ww -z -man -Tutf8 -rLL=${_width} ${PAGE}
                  RESULT_VARIABLE status ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "${PAGE} at line length ${_width} (status ${status}):\n${warnings}")
  endif()
endforeach()
# ASCII, so that a byte is a column; -c -b -u: no overstriking.
execute_process(COMMAND ${GROFF} -t -man -Tascii -rLL=78n -P-c -P-b -P-u ${PAGE}
                RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PAGE}: groff failed (status ${status}):\n${warnings}")
endif()
# A list splits at ';', but not inside [...] or after a backslash: none of
# them may stay in the text.
string(REPLACE ";" "," text "${text}")
string(REPLACE "\\" "/" text "${text}")
string(REPLACE "[" "(" text "${text}")
string(REPLACE "]" ")" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(_wide "")
foreach(_line IN LISTS lines)
  string(LENGTH "${_line}" _length)
  if(_length GREATER 80)
    string(APPEND _wide "  ${_line}\n")
  endif()
endforeach()
if(NOT _wide STREQUAL "")
  message(FATAL_ERROR "${PAGE}: lines wider than 80 columns:\n${_wide}")
endif()
