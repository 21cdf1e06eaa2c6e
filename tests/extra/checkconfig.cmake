# The shipped configuration passes the checker; a missing file or missing
# configuration is refused with a message that names it.
if(TARGET keepfire)
  add_test(NAME keepfire_check_config_shipped COMMAND keepfire --check-config ${CMAKE_SOURCE_DIR}/assets/globalconfig.qel)
  set_tests_properties(keepfire_check_config_shipped PROPERTIES PASS_REGULAR_EXPRESSION "section 18 \\(aboutTexts\\): list, [0-9]+ entries\nok\n")
  add_test(NAME keepfire_check_config_unreadable COMMAND keepfire --check-config ${CMAKE_BINARY_DIR}/no-such-config.qel)
  set_tests_properties(keepfire_check_config_unreadable PROPERTIES WILL_FAIL TRUE)
  add_test(NAME keepfire_refuses_to_start_without_configuration
           COMMAND keepfire --headless --frames 1 --assets ${CMAKE_BINARY_DIR}/no-such-assets --data-dir ${CMAKE_BINARY_DIR}/checkconfig-data)
  set_tests_properties(keepfire_refuses_to_start_without_configuration PROPERTIES WILL_FAIL TRUE)
  add_test(NAME keepfire_names_the_missing_configuration
           COMMAND keepfire --headless --frames 1 --assets ${CMAKE_BINARY_DIR}/no-such-assets --data-dir ${CMAKE_BINARY_DIR}/checkconfig-data-2)
  set_tests_properties(keepfire_names_the_missing_configuration PROPERTIES
    PASS_REGULAR_EXPRESSION "configuration file globalconfig.qel is missing")
endif()
