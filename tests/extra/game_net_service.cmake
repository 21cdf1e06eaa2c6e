# The report queue against the real game service: the keepfire-service
# program started by the test, and the service's library to read its store.
if(TARGET test_game_net AND TARGET keepfire_service_testkit)
  target_link_libraries(test_game_net PRIVATE keepfire_service_testkit)
  target_compile_definitions(test_game_net PRIVATE KFS_SERVICE_BINARY="$<TARGET_FILE:keepfire-service>")
  add_dependencies(test_game_net keepfire-service)
endif()
