# The balance report and the soak (desktop/dev/Balance.h, Soak.h) run by the
# program itself: short reports, checked and repeated; 50 battles of the soak, which checks memory, the save and the
# report queue itself (and runs under the sanitizers in `make test`); the
# report's and the soak's wrong options (a seed past the days they count)
# refused with exit code 2.
if(TARGET keepfire)
  # From a fresh save through the real start, the lessons of the first
  # battles and the upgrade screen's course; and from a finished tutorial's
  # save (--from-save).
  add_test(NAME keepfire_balance_short_report
           COMMAND ${CMAKE_COMMAND} -DKEEPFIRE=$<TARGET_FILE:keepfire> -DDIR=${CMAKE_BINARY_DIR}/balance-test
                   -DFIRST=1 -DLAST=3 -P ${CMAKE_CURRENT_LIST_DIR}/balance/check_balance.cmake)
  add_test(NAME keepfire_balance_short_report_from_save
           COMMAND ${CMAKE_COMMAND} -DKEEPFIRE=$<TARGET_FILE:keepfire> -DDIR=${CMAKE_BINARY_DIR}/balance-test-save
                   -DSAVE=${CMAKE_SOURCE_DIR}/tests/fixtures/balance/tutorial-done.qel -DFIRST=5 -DLAST=7
                   -P ${CMAKE_CURRENT_LIST_DIR}/balance/check_balance.cmake)
  set_tests_properties(keepfire_balance_short_report keepfire_balance_short_report_from_save PROPERTIES
    ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen"
    PASS_REGULAR_EXPRESSION "balance: 6 rows, repeated exactly"
    FAIL_REGULAR_EXPRESSION "Sanitizer|runtime error|CMake Error"
    TIMEOUT 600)

  # Under AddressSanitizer freed memory waits in a quarantine of 256 MiB,
  # which 50 battles do not fill: its growth would hide the game's own in the
  # soak's memory figures. A small quarantine keeps them the game's.
  add_test(NAME keepfire_soak_50_battles
           COMMAND keepfire --soak 50 --data-dir ${CMAKE_BINARY_DIR}/soak-test)
  set_tests_properties(keepfire_soak_50_battles PROPERTIES
    ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen;ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=8"
    PASS_REGULAR_EXPRESSION "soak: passed"
    FAIL_REGULAR_EXPRESSION "Sanitizer|runtime error|soak: FAILED"
    TIMEOUT 900)

  foreach(args "--balance" "--balance;--out;x;--policy;greedy" "--balance;--stages;9-3;--out;x"
               "--balance;--campaigns;0;--out;x" "--soak;0" "--balance;--seed;1000001;--out;x"
               "--soak;5;--seed;2147483647")
    string(REPLACE ";" "_" name "${args}")
    string(REGEX REPLACE "[^A-Za-z0-9_]" "" name "${name}")
    add_test(NAME keepfire_balance_wrong_option_exits_2_${name}
             COMMAND sh -c "\"$0\" \"$@\" 2>&1; echo \"exit code $?\"" $<TARGET_FILE:keepfire> ${args})
    set_tests_properties(keepfire_balance_wrong_option_exits_2_${name} PROPERTIES
      ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen"
      PASS_REGULAR_EXPRESSION "keepfire: (bad value|--balance needs --out|unknown policy|--seed with --balance or --soak).*exit code 2\n")
  endforeach()
endif()
