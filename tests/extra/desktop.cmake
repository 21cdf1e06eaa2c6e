# The desktop program's command line: help, wrong flags (exit code 2 with a
# message naming the flag) and a headless run that writes a screenshot.
if(TARGET keepfire)
  set(kf_desktop_data ${CMAKE_BINARY_DIR}/desktop-test-data)
  add_test(NAME keepfire_help COMMAND keepfire --help)
  set_tests_properties(keepfire_help PROPERTIES PASS_REGULAR_EXPRESSION "usage: keepfire.*--screenshot FILE")
  foreach(args "--bogus" "--frames" "--frames;x" "--frames;-3" "--frames;0" "--scene;no-such-scene" "--renderer;fast")
    string(REPLACE ";" "_" name "${args}")
    string(REGEX REPLACE "[^A-Za-z0-9_]" "" name "${name}")
    add_test(NAME keepfire_wrong_flag_exits_2_${name}
             COMMAND sh -c "\"$0\" \"$@\" 2>&1; echo \"exit code $?\"" $<TARGET_FILE:keepfire> --headless --data-dir ${kf_desktop_data} ${args})
    # The message first, then the exit code the shell saw.
    set_tests_properties(keepfire_wrong_flag_exits_2_${name} PROPERTIES
      ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen"
      PASS_REGULAR_EXPRESSION "keepfire: (unknown option|option '--frames' needs|bad value|unknown scene).*exit code 2\n")
  endforeach()
  add_test(NAME keepfire_headless_gallery_screenshot
           COMMAND sh -c "rm -f \"$1\" && \"$0\" --headless --scene gallery --frames 120 --screenshot \"$1\" --data-dir \"$2\" && od -An -tx1 -N24 \"$1\" | tr -d ' \\n'"
                   $<TARGET_FILE:keepfire> ${CMAKE_BINARY_DIR}/gallery-screenshot.png ${kf_desktop_data})
  # A PNG (its signature) whose header says 800 x 480: the design area. The
  # header is printed only when the run succeeded.
  set_tests_properties(keepfire_headless_gallery_screenshot PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen"
    PASS_REGULAR_EXPRESSION "89504e470d0a1a0a0000000d4948445200000320000001e0")
  # A window drawn by our rasteriser (SDL's offscreen video driver stands in
  # for a display), with the numbers --stats prints at the end.
  add_test(NAME keepfire_window_software_stats
           COMMAND sh -c "\"$0\" --renderer software --scene gallery --frames 30 --stats --data-dir \"$1\" 2>&1; echo \"exit code $?\""
                   $<TARGET_FILE:keepfire> ${kf_desktop_data})
  set_tests_properties(keepfire_window_software_stats PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen"
    PASS_REGULAR_EXPRESSION "stats: renderer software, 30 frames; frame work ms \\(time\\) median [0-9.]+, p99 [0-9.]+, max [0-9.]+ \\(frame [0-9]+\\);.*peak memory [0-9]+ kB\n.*exit code 0\n"
    FAIL_REGULAR_EXPRESSION "Sanitizer|runtime error")
  # The real start: the splash gives way after 3 s (frame 180), and with no
  # Start menu in the game yet it says so and stays; one frame earlier it is
  # still waiting.
  foreach(frames 179 181)
    add_test(NAME keepfire_headless_game_start_${frames}
             COMMAND sh -c "\"$0\" --headless --scene game --frames ${frames} --data-dir \"$1\" 2>&1; echo \"exit code $?\""
                     $<TARGET_FILE:keepfire> ${kf_desktop_data})
    set_tests_properties(keepfire_headless_game_start_${frames} PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen")
  endforeach()
  set_tests_properties(keepfire_headless_game_start_181 PROPERTIES
    PASS_REGULAR_EXPRESSION "no start menu scene yet: staying here.*exit code 0\n"
    FAIL_REGULAR_EXPRESSION "Sanitizer|runtime error")
  set_tests_properties(keepfire_headless_game_start_179 PROPERTIES
    PASS_REGULAR_EXPRESSION "exit code 0\n"
    FAIL_REGULAR_EXPRESSION "no start menu scene yet|Sanitizer|runtime error")
  # The battle scene runs headless for 4 s and reports its start; stage 1
  # pauses for its first lesson on the way, stage 30 fights on.
  foreach(stage 1 30)
    add_test(NAME keepfire_headless_battle_stage_${stage}
             COMMAND sh -c "rm -rf \"$1\" && \"$0\" --headless --scene battle --stage ${stage} --frames 240 --data-dir \"$1\" 2>&1"
                     $<TARGET_FILE:keepfire> ${CMAKE_BINARY_DIR}/battle-test-data-${stage})
    set_tests_properties(keepfire_headless_battle_stage_${stage} PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen"
      PASS_REGULAR_EXPRESSION "the mode is 5, the id is 1, message ${stage},flag 0"
      FAIL_REGULAR_EXPRESSION "Sanitizer|runtime error")
  endforeach()
endif()
