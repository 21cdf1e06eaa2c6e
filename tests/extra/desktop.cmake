# The desktop program's command line: help, wrong flags (exit code 2 with a
# message naming the flag) and a headless run that writes a screenshot. Each
# run that gets as far as the game has a data directory of its own: one
# program at a time may use a data directory.
if(TARGET keepfire)
  set(kf_desktop_data ${CMAKE_BINARY_DIR}/desktop-test-data)
  add_test(NAME keepfire_help COMMAND keepfire --help)
  set_tests_properties(keepfire_help PROPERTIES PASS_REGULAR_EXPRESSION "usage: keepfire.*--screenshot FILE.*--autoplay.*--grant coins=N,crystals=N,item=ID:COUNT.*scenes \\(--scene NAME\\):.*game .*gallery .*dialogs-signin .*upgrade ")
  foreach(args "--bogus" "--frames" "--frames;x" "--frames;-3" "--frames;0" "--scene;no-such-scene"
               "--grant;coins=x" "--grant;coins=-1" "--grant;item=5" "--grant;item=5:0" "--grant;gems=3"
               "--clock;2024061512" "--clock;20240231120000" "--clock;20240615240000" "--clock;2024061512000x"
               "--renderer;fast" "--seed;-1" "--seed;x" "--seed;2147483648" "--music-volume;101" "--effects-volume;-5"
               "--input")
    string(REPLACE ";" "_" name "${args}")
    string(REGEX REPLACE "[^A-Za-z0-9_]" "" name "${name}")
    add_test(NAME keepfire_wrong_flag_exits_2_${name}
             COMMAND sh -c "\"$0\" \"$@\" 2>&1; echo \"exit code $?\"" $<TARGET_FILE:keepfire> --headless --data-dir ${kf_desktop_data}-flags ${args})
    # The message first, then the exit code the shell saw.
    set_tests_properties(keepfire_wrong_flag_exits_2_${name} PROPERTIES
      ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen"
      PASS_REGULAR_EXPRESSION "keepfire: (unknown option|option '--[a-z-]+' needs|bad value|unknown scene).*exit code 2\n")
  endforeach()
  add_test(NAME keepfire_headless_gallery_screenshot
           COMMAND sh -c "rm -f \"$1\" && \"$0\" --headless --scene gallery --frames 120 --screenshot \"$1\" --data-dir \"$2\" && od -An -tx1 -N24 \"$1\" | tr -d ' \\n'"
                   $<TARGET_FILE:keepfire> ${CMAKE_BINARY_DIR}/gallery-screenshot.png ${kf_desktop_data}-gallery)
  # A PNG (its signature) whose header says 800 x 480: the design area. The
  # header is printed only when the run succeeded.
  set_tests_properties(keepfire_headless_gallery_screenshot PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen"
    PASS_REGULAR_EXPRESSION "89504e470d0a1a0a0000000d4948445200000320000001e0")
  # A window drawn by our rasteriser (SDL's offscreen video driver stands in
  # for a display), with the numbers --stats prints at the end.
  add_test(NAME keepfire_window_software_stats
           COMMAND sh -c "\"$0\" --renderer software --scene gallery --frames 30 --stats --data-dir \"$1\" 2>&1; echo \"exit code $?\""
                   $<TARGET_FILE:keepfire> ${kf_desktop_data}-window)
  set_tests_properties(keepfire_window_software_stats PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen"
    PASS_REGULAR_EXPRESSION "stats: renderer software, 30 frames; frame time ms median [0-9.]+, p99 [0-9.]+, worst [0-9.]+ \\(frame [0-9]+\\);.*cpu [0-9.]+ s; peak memory [0-9]+ kB\n.*exit code 0\n"
    FAIL_REGULAR_EXPRESSION "Sanitizer|runtime error")
  # The real start, which is also what the program runs without --scene: the
  # splash gives way after 3 s (frame 180) to the Start menu, whose building
  # loads the game's data; one frame earlier nothing is loaded yet.
  foreach(frames 179 181)
    foreach(scene "game" "")
      set(name keepfire_headless_game_start_${frames})
      set(scene_args "")
      if(scene STREQUAL "")
        set(name keepfire_headless_default_start_${frames})
      else()
        set(scene_args "--scene ${scene}")
      endif()
      add_test(NAME ${name}
               COMMAND sh -c "rm -rf \"$1\" && \"$0\" --headless ${scene_args} --frames ${frames} --data-dir \"$1\" 2>&1; echo \"exit code $?\""
                       $<TARGET_FILE:keepfire> ${CMAKE_BINARY_DIR}/start-test-data-${frames}-${scene})
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen")
      if(frames EQUAL 181)
        set_tests_properties(${name} PROPERTIES
          PASS_REGULAR_EXPRESSION "init save Data.*exit code 0\n"
          FAIL_REGULAR_EXPRESSION "Sanitizer|runtime error|could not be built")
      else()
        set_tests_properties(${name} PROPERTIES
          PASS_REGULAR_EXPRESSION "exit code 0\n"
          FAIL_REGULAR_EXPRESSION "init save Data|Sanitizer|runtime error")
      endif()
    endforeach()
  endforeach()
  # A new player's start playing itself: the cartoon tapped through, the title,
  # the lesson's tap on the start button, and the first battle reports its
  # start (stage 1); the record then says the cartoon was seen (the field
  # after the reserved 1970 of a fresh record).
  add_test(NAME keepfire_headless_new_player_start
           COMMAND sh -c "rm -rf \"$1\" && \"$0\" --headless --autoplay --frames 1100 --data-dir \"$1\" 2>&1 && echo \"record: $(cat \"$1/rec.qel\")\""
                   $<TARGET_FILE:keepfire> ${CMAKE_BINARY_DIR}/new-player-test-data)
  set_tests_properties(keepfire_headless_new_player_start PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen"
    PASS_REGULAR_EXPRESSION "the mode is 5, the id is 1, message 1,flag 0.*record: [^\n]*,1970,1,"
    FAIL_REGULAR_EXPRESSION "Sanitizer|runtime error|could not be built")
  # --clock sets the wall clock: the battle's start event is logged at that
  # local time (TZ fixed so the test does not depend on the machine's zone).
  add_test(NAME keepfire_headless_clock_flag
           COMMAND sh -c "rm -rf \"$1\" && \"$0\" --headless --scene battle --stage 30 --clock 20240615235959 --frames 2 --data-dir \"$1\" >/dev/null 2>&1 && cat \"$1/analytics.log\""
                   $<TARGET_FILE:keepfire> ${CMAKE_BINARY_DIR}/clock-test-data)
  set_tests_properties(keepfire_headless_clock_flag PROPERTIES
    ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen;TZ=UTC"
    PASS_REGULAR_EXPRESSION "^20240615235959\t5\t1\t30\t0\n$")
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
