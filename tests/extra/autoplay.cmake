# --autoplay fights a battle of stage 10 headless, once per hero (--hero H),
# and the --report it writes shows that hero's event started and won, with no
# sanitizer report on the way. The flags themselves: in --help, and refused
# with a message and exit code 2 when wrong.
if(TARGET keepfire)
  foreach(pair "0|circles" "1|pattern" "2|balance" "3|earthquake" "4|blade")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 hero)
    list(GET pair 1 kind)
    add_test(NAME keepfire_autoplay_hero_${hero}
             COMMAND ${CMAKE_COMMAND} -DKEEPFIRE=$<TARGET_FILE:keepfire> -DHERO=${hero} -DKIND=${kind}
                     -DDIR=${CMAKE_BINARY_DIR}/autoplay-test-${hero}
                     -P ${CMAKE_CURRENT_LIST_DIR}/autoplay/check_report.cmake)
    set_tests_properties(keepfire_autoplay_hero_${hero} PROPERTIES
      ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen"
      PASS_REGULAR_EXPRESSION "report: hero ${hero}, ${kind} started [1-9][0-9]* won [1-9]"
      FAIL_REGULAR_EXPRESSION "Sanitizer|runtime error|CMake Error")
  endforeach()
  # The castle held through a stage 60 wave the bot alone loses on a new
  # player's save.
  foreach(hold "held!--hold-castle!result (none|victory), castle standing" "fallen!!result defeat, castle fallen")
    string(REPLACE "!" ";" hold "${hold}")
    list(GET hold 0 name)
    list(GET hold 1 flag)
    list(GET hold 2 expected)
    add_test(NAME keepfire_autoplay_stage_60_castle_${name}
             COMMAND ${CMAKE_COMMAND} -DKEEPFIRE=$<TARGET_FILE:keepfire> -DHOLD=${flag}
                     -DDIR=${CMAKE_BINARY_DIR}/autoplay-test-castle-${name}
                     -P ${CMAKE_CURRENT_LIST_DIR}/autoplay/check_held.cmake)
    set_tests_properties(keepfire_autoplay_stage_60_castle_${name} PROPERTIES
      ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen"
      PASS_REGULAR_EXPRESSION "held report: ${expected}"
      FAIL_REGULAR_EXPRESSION "Sanitizer|runtime error|CMake Error")
  endforeach()
  add_test(NAME keepfire_help_development_flags COMMAND keepfire --help)
  set_tests_properties(keepfire_help_development_flags PROPERTIES
    PASS_REGULAR_EXPRESSION "--autoplay .*--hero H .*0 to 4.*--report FILE .*--scene battle.*--hold-castle .*--scene battle")
  foreach(args "--hero;5" "--hero;-1" "--hero;x" "--report;r.json;--scene;gallery" "--hold-castle;--scene;sandbox")
    string(REPLACE ";" "_" name "${args}")
    string(REGEX REPLACE "[^A-Za-z0-9_]" "" name "${name}")
    add_test(NAME keepfire_wrong_dev_flag_exits_2_${name}
             COMMAND sh -c "\"$0\" \"$@\" 2>&1; echo \"exit code $?\"" $<TARGET_FILE:keepfire> --headless
                     --data-dir ${CMAKE_BINARY_DIR}/desktop-test-data ${args})
    set_tests_properties(keepfire_wrong_dev_flag_exits_2_${name} PROPERTIES
      ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen"
      PASS_REGULAR_EXPRESSION "keepfire: (bad value|option '--(report|hold-castle)' needs --scene battle).*exit code 2\n")
  endforeach()
endif()
