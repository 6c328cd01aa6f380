# Compiles tests/forbidden/probe.cpp as game/ is compiled: clean it must
# build, and with each forbidden call it must not, naming the call.
#   cmake -DCXX=... -DSOURCE_DIR=... -P check.cmake
set(calls
  "std::printf(\"x\")"
  "std::fprintf(stderr, \"x\")"
  "std::fopen(\"x\", \"r\")"
  "std::getenv(\"HOME\")"
  "std::time(nullptr)"
  "std::rand()"
  "std::filesystem::exists(\"x\")"
  "std::rename(\"a\", \"b\")"
  "::access(\"x\", 0)"
  "::isatty(2)"
  "::getpid()"
  "::kill(1, SIGTERM)"
  "std::signal(SIGINT, SIG_IGN)")
set(base ${CXX} -std=c++20 -fsyntax-only -I${SOURCE_DIR}
         -include ${SOURCE_DIR}/platform/forbidden_calls.hpp ${SOURCE_DIR}/tests/forbidden/probe.cpp)
execute_process(COMMAND ${base} RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the clean probe does not compile:\n${errors}")
endif()
foreach(call IN LISTS calls)
  execute_process(COMMAND ${base} "-DPROBE_CALL=${call}" RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(status EQUAL 0)
    message(FATAL_ERROR "'${call}' compiles inside game/")
  endif()
  if(NOT errors MATCHES "_is_forbidden_here_go_through_the_platform_seam")
    message(FATAL_ERROR "'${call}' fails for another reason:\n${errors}")
  endif()
  message(STATUS "refused: ${call}")
endforeach()
