# The upgrade screen runs headless on a stage-5 save whose tutorial and daily
# sign-in are done (tests/fixtures/upgrade/tour.qel, dated today), with ten
# cards of hero 1 and two attribute scrolls granted. The tour (--autoplay)
# looks at every tab, opens the selector and the hero pop-up, is refused an
# unlock, unlocks hero 1, buys the first attribute and sells a scroll; the
# record on disk shows the purchases, without a sanitizer report.
if(TARGET keepfire)
  add_test(NAME keepfire_headless_upgrade_tour
           COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && sed \"s/TODAY/$(date +%Y%m%d)/\" \"$2\" > \"$1/rec.qel\" && \"$0\" --headless --scene upgrade --data-dir \"$1\" --grant item=401:10,item=0:2 --autoplay --frames 1000 2>&1 && echo record && cat \"$1/rec.qel\""
                   $<TARGET_FILE:keepfire> ${CMAKE_BINARY_DIR}/upgrade-test-data ${CMAKE_SOURCE_DIR}/tests/fixtures/upgrade/tour.qel)
  set_tests_properties(keepfire_headless_upgrade_tour PROPERTIES
    ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen"
    PASS_REGULAR_EXPRESSION "upgrade tour done.*record\n5,2250,10,1\\|0\\|0\\|0\\|0,2\\|1\\|0\\|0\\|0,[0-9|]+,[0-9|]+,1\\|1\\|0\\|0\\|0\\|-1,0\\|1\\|-1\\|-1\\|0,.*;0\\|1,-1\\|0,"
    FAIL_REGULAR_EXPRESSION "Sanitizer|runtime error")
endif()

# A new player's first visit, as the first victory leaves the save
# (tests/fixtures/upgrade/first-visit.qel: stage 2, the course not done):
# --autoplay follows the tutorial's hand through the six steps, buying tower 5
# and putting it on the castle, and the go button starts the stage-2 battle
# (its start report); the record shows the course done.
if(TARGET keepfire)
  add_test(NAME keepfire_headless_upgrade_first_visit
           COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && cp \"$2\" \"$1/rec.qel\" && \"$0\" --headless --scene upgrade --data-dir \"$1\" --autoplay --frames 900 2>&1 && echo record && cat \"$1/rec.qel\""
                   $<TARGET_FILE:keepfire> ${CMAKE_BINARY_DIR}/upgrade-first-visit-data ${CMAKE_SOURCE_DIR}/tests/fixtures/upgrade/first-visit.qel)
  set_tests_properties(keepfire_headless_upgrade_first_visit PROPERTIES
    ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen"
    PASS_REGULAR_EXPRESSION "the mode is 6, the id is 1, message 305,flag 550\n.*the mode is 5, the id is 1, message 2,flag 0\n.*record\n2,2275,[0-9]+,[0-9|]+,[0-9|]+,[0-9|]+,1\\|0\\|0\\|0\\|0\\|2\\|0\\|0\\|0\\|0\\|[0-9|]+,[0-9|-]+,5\\|1\\|-1\\|-1\\|0,[0-9]+,[0-9]+,1,1,"
    FAIL_REGULAR_EXPRESSION "Sanitizer|runtime error")
endif()

# The three lessons through touches where their hands point (--scene
# upgrade-lessons --autoplay on a new save): the hero lesson, the unlock lesson
# of hero 1 and, after tower 6 is bought, the item lesson; the record shows the
# three lesson flags, hero 1 unlocked and tower 6 at level 1.
if(TARGET keepfire)
  add_test(NAME keepfire_headless_upgrade_lessons
           COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && \"$0\" --headless --scene upgrade-lessons --data-dir \"$1\" --autoplay --frames 1000 2>&1 && echo record && cat \"$1/rec.qel\""
                   $<TARGET_FILE:keepfire> ${CMAKE_BINARY_DIR}/upgrade-lessons-data)
  set_tests_properties(keepfire_headless_upgrade_lessons PROPERTIES
    ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen"
    PASS_REGULAR_EXPRESSION "upgrade lessons done\n.*record\n[^,]*,[^,]*,[^,]*,[^,]*,[^,]*,[^,]*,1\\|0\\|0\\|0\\|0\\|1\\|1\\|[0-9|]+,1\\|[1-9][0-9]*\\|0\\|0\\|0\\|-1,[^,]*,[^,]*,[^,]*,[^,]*,[^,]*,1\\|1\\|1,"
    FAIL_REGULAR_EXPRESSION "Sanitizer|runtime error")
endif()
