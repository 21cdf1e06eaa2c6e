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
