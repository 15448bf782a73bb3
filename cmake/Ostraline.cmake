# The project's own compiler flags, as interface targets that each of our targets links PRIVATE (the
# helpers below do it for the engine, the tests and the benchmarks). Code built from elsewhere keeps
# its own flags, and the application's targets link the same two.
add_library(ostraline_warnings INTERFACE)
add_library(ostraline::warnings ALIAS ostraline_warnings)
target_compile_options(ostraline_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(OSTRALINE_WERROR)
  target_compile_options(ostraline_warnings INTERFACE -Werror)
endif()

# Empty unless OSTRALINE_SANITIZE is on. Every executable links it as well as the libraries it links,
# so that the sanitizers' runtimes are linked where the instrumented code ends up.
add_library(ostraline_sanitize INTERFACE)
add_library(ostraline::sanitize ALIAS ostraline_sanitize)
if(OSTRALINE_SANITIZE)
  target_compile_options(ostraline_sanitize INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(ostraline_sanitize INTERFACE -fsanitize=address,undefined)
endif()

# ostraline_library(<name> SOURCES ... [DEPENDS ...] [PRIVATE ...])
# Makes the library ostraline_<name> with the alias ostraline::<name>. Headers are included
# by their folder: #include "model/TimeMap.hpp".
#
# A header internal to the library stops any other target that includes it:
#   #ifndef OSTRALINE_INSIDE_MEDIA
#   #error "media/FfmpegSupport.hpp is internal to ostraline::media"
#   #endif
# The library's own sources are compiled with OSTRALINE_INSIDE_<NAME>; ostraline_internals() grants
# it to the few tests and benchmarks that reach inside on purpose.
function(ostraline_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE" ${ARGN})
  add_library(ostraline_${name} STATIC ${ARG_SOURCES})
  add_library(ostraline::${name} ALIAS ostraline_${name})
  target_include_directories(ostraline_${name} PUBLIC ${PROJECT_SOURCE_DIR}/core)
  target_link_libraries(ostraline_${name} PUBLIC ${ARG_DEPENDS}
    PRIVATE ${ARG_PRIVATE} ostraline::warnings ostraline::sanitize)
  string(TOUPPER ${name} upper)
  target_compile_definitions(ostraline_${name} PRIVATE OSTRALINE_INSIDE_${upper})
  set_target_properties(ostraline_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# ostraline_internals(<target> <component>...)
# Lets <target> include the internal headers of the engine components named (model, media, ...):
# for a component's own tests and for benchmarks that time one of its internal parts.
function(ostraline_internals target)
  foreach(component IN LISTS ARGN)
    string(TOUPPER ${component} upper)
    target_compile_definitions(${target} PRIVATE OSTRALINE_INSIDE_${upper})
  endforeach()
endfunction()

# ostraline_test(<name> SOURCES ... [DEPENDS ...] [LABELS ...] [INTERNALS ...])
# One GoogleTest executable, its cases registered with CTest when the tests run (so that
# discovery needs neither a display nor a sound server at build time). It links the shared test
# support (tests/support: temporary folders, running tools); INTERNALS names the components whose
# internal headers it tests.
function(ostraline_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LABELS;INTERNALS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} ostraline::test_support
    GTest::gtest GTest::gmock GTest::gtest_main ostraline::warnings ostraline::sanitize)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE OSTRALINE_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}/tests")
  ostraline_internals(${name} ${ARG_INTERNALS})
  set(properties TIMEOUT 600)
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
