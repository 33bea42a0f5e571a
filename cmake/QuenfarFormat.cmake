# The code's layout is .clang-format's: the target `format` rewrites every
# source file to it, and the test `format` (label lint) fails when a file
# differs, so the test command keeps the tree formatted.
find_program(QUENFAR_CLANG_FORMAT NAMES clang-format clang-format-14)
file(GLOB_RECURSE QUENFAR_FORMATTED_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/src/*.h
  ${PROJECT_SOURCE_DIR}/tests/*.cpp ${PROJECT_SOURCE_DIR}/tests/*.h
  ${PROJECT_SOURCE_DIR}/bench/*.cpp ${PROJECT_SOURCE_DIR}/tools/*.cpp
  ${PROJECT_SOURCE_DIR}/fuzz/*.cpp)
if(QUENFAR_CLANG_FORMAT)
  add_custom_target(format COMMAND ${QUENFAR_CLANG_FORMAT} -i ${QUENFAR_FORMATTED_SOURCES}
    COMMENT "Formatting the sources with .clang-format")
  if(QUENFAR_BUILD_TESTS)
    enable_testing()
    add_test(NAME format COMMAND ${QUENFAR_CLANG_FORMAT} --dry-run --Werror ${QUENFAR_FORMATTED_SOURCES})
    set_tests_properties(format PROPERTIES LABELS lint)
  endif()
else()
  message(STATUS "clang-format not found: no format target, no format test")
endif()
