# cmake --install into a fresh prefix, then the installed tools run:
# cmake -DBUILD=... -DPREFIX=... -P install_test.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
execute_process(COMMAND "${PREFIX}/bin/qnrun" --version RESULT_VARIABLE status OUTPUT_VARIABLE version)
if(NOT status EQUAL 0 OR NOT version MATCHES "^qnrun [0-9]")
  message(FATAL_ERROR "the installed qnrun --version: ${status} ${version}")
endif()
# The installed qnasm assembles a listing, checked against the installed qnrun's orders.
file(WRITE "${PREFIX}/t.qasm" "v r\nv w s \"hi\"\no trace r w\n")
execute_process(COMMAND "${PREFIX}/bin/qnasm" --qnrun "${PREFIX}/bin/qnrun" "${PREFIX}/t.qasm" "${PREFIX}/t.qns.xml"
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT EXISTS "${PREFIX}/t.qns.xml")
  message(FATAL_ERROR "the installed qnasm: ${status} ${errors}")
endif()
foreach(doc README.md formats.md architecture.md)
  if(NOT EXISTS "${PREFIX}/share/doc/qncore/${doc}")
    message(FATAL_ERROR "not installed: ${doc}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
