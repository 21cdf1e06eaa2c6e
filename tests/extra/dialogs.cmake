# The battle's dialogs run headless over a battle of stage 5 (the dev scenes
# dialogs-*): each opens its dialog and plays it on its own for a few seconds
# without a sanitizer report; the result dialogs report their battle event.
if(TARGET keepfire)
  foreach(pair "pause|id is 1, message 5," "qte|id is 1, message 5," "story|id is 1, message 5,"
               "victory|id is 2, message 6," "victory-nochest|id is 2, message 6," "defeat|id is 3, message 5,")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 which)
    list(GET pair 1 expect)
    add_test(NAME keepfire_headless_dialogs_${which}
             COMMAND sh -c "rm -rf \"$1\" && \"$0\" --headless --scene dialogs-${which} --stage 5 --frames 600 --autoplay --data-dir \"$1\" 2>&1"
                     $<TARGET_FILE:keepfire> ${CMAKE_BINARY_DIR}/dialogs-test-data-${which})
    set_tests_properties(keepfire_headless_dialogs_${which} PROPERTIES
      ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen"
      PASS_REGULAR_EXPRESSION "the mode is 5, the ${expect}flag 0"
      FAIL_REGULAR_EXPRESSION "Sanitizer|runtime error")
  endforeach()
  # The daily sign-in over a plain layer: claimed after 3 s, it leads to the
  # upgrade screen.
  add_test(NAME keepfire_headless_dialogs_signin
           COMMAND sh -c "rm -rf \"$1\" && \"$0\" --headless --scene dialogs-signin --frames 300 --autoplay --data-dir \"$1\" 2>&1"
                   $<TARGET_FILE:keepfire> ${CMAKE_BINARY_DIR}/dialogs-test-data-signin)
  set_tests_properties(keepfire_headless_dialogs_signin PROPERTIES
    ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen"
    PASS_REGULAR_EXPRESSION "upgrade screen for stage 1"
    FAIL_REGULAR_EXPRESSION "Sanitizer|runtime error")
endif()

# The roulette over a plain layer: the headless run presses the start button
# once; the first spin ends and the save record is written.
if(TARGET keepfire)
  add_test(NAME keepfire_headless_dialogs_roulette
           COMMAND sh -c "rm -rf \"$1\" && \"$0\" --headless --scene dialogs-roulette --frames 600 --autoplay --data-dir \"$1\" 2>&1 && test -f \"$1/rec.qel\" && echo roulette saved"
                   $<TARGET_FILE:keepfire> ${CMAKE_BINARY_DIR}/dialogs-test-data-roulette)
  set_tests_properties(keepfire_headless_dialogs_roulette PROPERTIES
    ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen"
    PASS_REGULAR_EXPRESSION "roulette saved"
    FAIL_REGULAR_EXPRESSION "Sanitizer|runtime error")
endif()

# Headless alone plays nothing for the player: the same roulette run without
# --autoplay leaves the wheel waiting and writes no save record.
if(TARGET keepfire)
  add_test(NAME keepfire_headless_without_autoplay_waits
           COMMAND sh -c "rm -rf \"$1\" && \"$0\" --headless --scene dialogs-roulette --frames 600 --data-dir \"$1\" 2>&1 && ! test -f \"$1/rec.qel\" && echo nothing played"
                   $<TARGET_FILE:keepfire> ${CMAKE_BINARY_DIR}/dialogs-test-data-no-autoplay)
  set_tests_properties(keepfire_headless_without_autoplay_waits PROPERTIES
    ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen"
    PASS_REGULAR_EXPRESSION "nothing played"
    FAIL_REGULAR_EXPRESSION "Sanitizer|runtime error")
endif()

# A dialog scene over a plain layer, played headless with --autoplay from a
# fresh data folder; the run's output must match `pass`. With SAVED the
# save record must exist afterwards (the run then also prints "saved").
function(keepfire_headless_dialog which frames pass)
  set(check "")
  if(ARGN STREQUAL "SAVED")
    set(check " && test -f \"$1/rec.qel\" && echo saved")
  endif()
  add_test(NAME keepfire_headless_dialogs_${which}
           COMMAND sh -c "rm -rf \"$1\" && \"$0\" --headless --scene dialogs-${which} --frames ${frames} --autoplay --data-dir \"$1\" 2>&1${check}"
                   $<TARGET_FILE:keepfire> ${CMAKE_BINARY_DIR}/dialogs-test-data-${which})
  set_tests_properties(keepfire_headless_dialogs_${which} PROPERTIES
    ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen"
    PASS_REGULAR_EXPRESSION "${pass}"
    FAIL_REGULAR_EXPRESSION "Sanitizer|runtime error|ranking request failed")
endfunction()

if(TARGET keepfire)
  # The shop over a stand-in upgrade screen: the run buys a coin pack, is
  # refused ten chests, buys one chest, opens it and closes the draw and the
  # shop; the purchase is reported and the screen hears of the close.
  keepfire_headless_dialog(shop 900
    "the mode is 7, the id is coins, message 1,flag 10.*shop closed: coins [0-9]+, crystals [0-9]+.*saved" SAVED)
  # The ranking answered by the scene's own stand-in service on 127.0.0.1:
  # 20 rows and the player's; the run scrolls to the end and closes it.
  keepfire_headless_dialog(ranking 600 "ranking shows 21 rows.*ranking closed")
  # The About box, closed after 3 s.
  keepfire_headless_dialog(about 300 "about box closed")
endif()
