# The game service's tests: tests/service/ is one GoogleTest program over
# the service's own library (nothing of the game), with the keepfire-service
# program beside it for the tests that run it as a process.
if(TARGET keepfire_service_testkit)
  file(GLOB kf_service_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/service/*.cpp)
  add_executable(test_service ${kf_service_tests})
  target_link_libraries(test_service PRIVATE keepfire_service_testkit GTest::gtest_main)
  target_compile_definitions(test_service PRIVATE KFS_SERVICE_BINARY="$<TARGET_FILE:keepfire-service>")
  add_dependencies(test_service keepfire-service)
  gtest_discover_tests(test_service WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endif()
