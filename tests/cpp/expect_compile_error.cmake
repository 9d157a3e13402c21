# Compiles SOURCE with CASE=0, which must succeed, and with each CASE of
# CASES, which must fail with its message (MESSAGES, in the same order).
# Also compiles zorch.hpp alone under C++17, which must stop at its own error.
# Run as: cmake -DCOMPILER=... -DINCLUDE=... -DSOURCE=... -P expect_compile_error.cmake
set(CASES 1 2 3 4 5 6)
set(MESSAGES "use of deleted function" "use of deleted function" "use of deleted function"
             "use of deleted function" "nodiscard" "nodiscard")

function(try_compile_case flags result_var output_var)
  execute_process(COMMAND ${COMPILER} ${flags} -I${INCLUDE} -fsyntax-only -Wall -Werror ${ARGN}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${out}${err}" PARENT_SCOPE)
endfunction()

try_compile_case("-std=c++20;-DCASE=0" result output ${SOURCE})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the calls done right do not compile:\n${output}")
endif()

foreach(case message IN ZIP_LISTS CASES MESSAGES)
  try_compile_case("-std=c++20;-DCASE=${case}" result output ${SOURCE})
  if(result EQUAL 0)
    message(FATAL_ERROR "case ${case} compiled; it must fail with \"${message}\"")
  endif()
  string(FIND "${output}" "${message}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "case ${case} failed without \"${message}\":\n${output}")
  endif()
endforeach()

try_compile_case("-std=c++17;-xc++" result output ${INCLUDE}/zorch.hpp)
string(FIND "${output}" "zorch.hpp needs C++20" at)
if(result EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "under C++17 zorch.hpp must say that it needs C++20:\n${output}")
endif()
string(REGEX MATCHALL "error:" errors "${output}")
list(LENGTH errors count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "under C++17 the only error must be zorch.hpp's own (${count} errors):\n${output}")
endif()
