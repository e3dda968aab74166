# Compiles SOURCE with COMPILER (C++20, the source folder INCLUDE on the include path) and
# READOUT_FORMAT defined to the string FORMAT. With EXPECT empty the compile must succeed;
# otherwise it must fail, and the compiler's diagnostic must contain EXPECT, so that a compile
# failing for another reason does not pass.
execute_process(
  COMMAND ${COMPILER} -std=c++20 -fsyntax-only -I${INCLUDE} "-DREADOUT_FORMAT=\"${FORMAT}\""
          ${SOURCE}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE diagnostic
  ERROR_VARIABLE diagnostic)
if(EXPECT STREQUAL "")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "\"${FORMAT}\" should compile, but:\n${diagnostic}")
  endif()
  return()
endif()
if(result EQUAL 0)
  message(FATAL_ERROR "\"${FORMAT}\" compiled; it should stop the compile with: ${EXPECT}")
endif()
string(FIND "${diagnostic}" "${EXPECT}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "\"${FORMAT}\" did not compile, but not with \"${EXPECT}\":\n${diagnostic}")
endif()
