# The desktop program and the player's files: a second instance on a data
# directory says so and exits; a configuration that the checker rejects
# stops the start with the checker's words; a save record that cannot be
# read turns saving off, says so in the log and (headless) plays on without
# waiting for anyone.
if(TARGET keepfire)
  set(kf_safety_dir ${CMAKE_BINARY_DIR}/data-safety)
  # flock(1) holds the lock while the program runs, as a first instance would.
  add_test(NAME keepfire_second_instance_exits
           COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && flock \"$1/keepfire.lock\" \"$0\" --headless --scene gallery --frames 5 --data-dir \"$1\" 2>&1; echo \"exit code $?\""
                   $<TARGET_FILE:keepfire> ${kf_safety_dir}/second)
  set_tests_properties(keepfire_second_instance_exits PROPERTIES
    ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen"
    PASS_REGULAR_EXPRESSION "keepfire: another Keepfire is running on the data directory [^\n]*/second/: close it before starting another one.\nexit code 1\n")
  add_test(NAME keepfire_refuses_a_configuration_the_checker_rejects
           COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && sed -E 's/^(4,Bone Knight,([^,]*,){4})[^,]*/\\1lots/' \"$2\" > \"$1/globalconfig.qel\" && \"$0\" --headless --frames 1 --assets \"$1\" --data-dir \"$1/data\" 2>&1; echo \"exit code $?\""
                   $<TARGET_FILE:keepfire> ${kf_safety_dir}/config ${CMAKE_SOURCE_DIR}/assets/globalconfig.qel)
  set_tests_properties(keepfire_refuses_a_configuration_the_checker_rejects PROPERTIES
    ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen"
    PASS_REGULAR_EXPRESSION "cannot be used:\nsection 0 \\(monsterTable\\) row 4 field 6 \"lots\" is not a number\nexit code 1\n")
  add_test(NAME keepfire_plays_on_when_saving_is_off
           COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1/rec.qel\" && \"$0\" --headless --scene battle --stage 3 --frames 120 --data-dir \"$1\" 2>&1; echo \"exit code $?\"; test -d \"$1/rec.qel\" && echo \"record untouched\""
                   $<TARGET_FILE:keepfire> ${kf_safety_dir}/unreadable)
  set_tests_properties(keepfire_plays_on_when_saving_is_off PROPERTIES
    ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen"
    TIMEOUT 120
    PASS_REGULAR_EXPRESSION "saving is off: the save record [^\n]*rec.qel exists but cannot be read.*exit code 0\nrecord untouched\n"
    FAIL_REGULAR_EXPRESSION "Sanitizer|runtime error")
endif()
