# Converts INPUT with PROGRAM in pieces of several sizes, the smallest cutting
# characters of every width, and fails unless every piece size gives the same
# UTF-16 as the whole file at once and as iconv, where it is installed.
foreach(piece 6 7 13 1000000)
  execute_process(COMMAND ${PROGRAM} ${INPUT} ${WORK}/utf16-${piece}.bin ${piece} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "conversion in pieces of ${piece} bytes failed")
  endif()
  file(SHA256 ${WORK}/utf16-${piece}.bin digest-${piece})
endforeach()
foreach(piece 6 7 13)
  if(NOT digest-${piece} STREQUAL digest-1000000)
    message(FATAL_ERROR "pieces of ${piece} bytes give other UTF-16 than the whole file")
  endif()
endforeach()
find_program(ICONV iconv)
if(ICONV)
  execute_process(COMMAND ${ICONV} -f UTF-8 -t UTF-16LE ${INPUT} OUTPUT_FILE ${WORK}/utf16-iconv.bin
                  RESULT_VARIABLE status)
  file(SHA256 ${WORK}/utf16-iconv.bin digest-iconv)
  if(NOT status EQUAL 0 OR NOT digest-iconv STREQUAL digest-1000000)
    message(FATAL_ERROR "the conversion differs from iconv's")
  endif()
endif()
