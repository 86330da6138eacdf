# cmake -DSCDOC=... -DGZIP=... -DEPOCH=... -DINPUT=page.scd -DOUTPUT=page -P RunScdoc.cmake
# Makes OUTPUT (roff) and OUTPUT.gz from INPUT; scdoc reads stdin and dates
# the page from SOURCE_DATE_EPOCH. A page is whole or absent.
set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
execute_process(COMMAND ${SCDOC} INPUT_FILE ${INPUT} OUTPUT_FILE ${OUTPUT}.new
                RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0 OR NOT error STREQUAL "")
  file(REMOVE ${OUTPUT}.new)
  message(FATAL_ERROR "scdoc ${INPUT}: ${error}")
endif()
# -n: no name or time stamp in the archive.
execute_process(COMMAND ${GZIP} -9nc INPUT_FILE ${OUTPUT}.new OUTPUT_FILE ${OUTPUT}.gz.new RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.new ${OUTPUT}.gz.new)
  message(FATAL_ERROR "gzip ${OUTPUT} failed")
endif()
file(RENAME ${OUTPUT}.new ${OUTPUT})
file(RENAME ${OUTPUT}.gz.new ${OUTPUT}.gz)
