# Compiler flags collected in one place and applied to every target of ours.

add_library(quenfar_flags INTERFACE)
target_compile_options(quenfar_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Wunused -Woverloaded-virtual -Wnull-dereference)
# The arithmetic of the passes and of the statistics is defined to the bit
# in single and double precision; never let the compiler reassociate it.
target_compile_options(quenfar_flags INTERFACE -fno-fast-math -ffp-contract=off)
target_compile_definitions(quenfar_flags INTERFACE QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII)
if(QUENFAR_STRICT)
  target_compile_options(quenfar_flags INTERFACE -Werror)
endif()

if(QUENFAR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QUENFAR_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++-14)")
  endif()
  # Coverage for libFuzzer in every library the targets link; the targets
  # themselves add the fuzzer's main.
  target_compile_options(quenfar_flags INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -g)
  target_link_options(quenfar_flags INTERFACE -fsanitize=address,undefined)
elseif(QUENFAR_SANITIZE)
  target_compile_options(quenfar_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(quenfar_flags INTERFACE -fsanitize=address,undefined)
endif()

# quenfar_add_test(NAME <name> LABEL <core|gl|widgets|cli> SOURCES ... LIBS ... [TIMEOUT s]
#                  [NEEDS_DISPLAY | NEEDS_GL | WINDOW_MANAGER])
# One executable and one CTest entry per test; tests needing a display get
# the offscreen-capable environment from scripts/test.sh (Xvfb). NEEDS_GL:
# the test (or a program it runs) makes a GL context. A test of
# WINDOW_MANAGER runs on a display of its own that openbox manages
# (tests/widgets/with-window-manager.sh), and makes a GL context too.
#
# GCC 12's LeakSanitizer misreads the dynamic TLS block glibc mallocs for
# libLLVM (which Mesa's llvmpipe loads) and now and then crashes in its scan
# at exit ("Tracer caught signal 11", a DTLS range starting near 0x1160),
# more often under parallel load. Processes that make a GL context therefore
# have their TLS left unscanned; nothing of ours lives in TLS, and
# tests/lsan.supp names the two library allocations that only TLS holds.
function(quenfar_add_test)
  cmake_parse_arguments(T "NEEDS_DISPLAY;NEEDS_GL;WINDOW_MANAGER" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # Every test keeps its settings in a temporary folder of its own.
  add_executable(${T_NAME} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/IsolatedConfigHome.cpp)
  target_link_libraries(${T_NAME} PRIVATE quenfar_flags Qt6::Test ${T_LIBS})
  target_compile_definitions(${T_NAME} PRIVATE
    QUENFAR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUENFAR_SHARED_TESTDATA="${PROJECT_SOURCE_DIR}/../shared/testdata"
    QUENFAR_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  if(T_WINDOW_MANAGER)
    add_test(NAME ${T_NAME}
             COMMAND ${PROJECT_SOURCE_DIR}/tests/widgets/with-window-manager.sh $<TARGET_FILE:${T_NAME}>)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
  if(T_NEEDS_GL OR T_WINDOW_MANAGER)
    set_property(TEST ${T_NAME} APPEND PROPERTY ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0:use_tls=0")
  elseif(NOT T_NEEDS_DISPLAY)
    set_property(TEST ${T_NAME} APPEND PROPERTY ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  endif()
endfunction()
