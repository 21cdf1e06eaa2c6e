# The desktop program's --service flag: a usable address is taken, anything
# the game could not append its paths to is refused with the flag's message.
if(TARGET keepfire)
  add_test(NAME keepfire_service_flag_accepts COMMAND keepfire --service http://127.0.0.1:8088/ --help)
  set_tests_properties(keepfire_service_flag_accepts PROPERTIES PASS_REGULAR_EXPRESSION "--service URL")
  foreach(bad "ftp://host/" "http://" "http:///path" "http://host/?i=1" "http://host/#top" "http://a b/")
    string(MAKE_C_IDENTIFIER "${bad}" id)
    add_test(NAME keepfire_service_flag_refuses_${id} COMMAND keepfire --service ${bad})
    set_tests_properties(keepfire_service_flag_refuses_${id} PROPERTIES
      PASS_REGULAR_EXPRESSION "bad value '.*' for option '--service'")
  endforeach()
endif()
