# --autoplay plays the battles of stages 1 to 4 headless through their
# lessons, touching where each hand points, and wins them, with no sanitizer
# report on the way (the stage-1 battle ends at the upgrade screen, through
# the lesson's last step on the victory dialog).
if(TARGET keepfire)
  foreach(stage 1 2 3 4)
    add_test(NAME keepfire_autoplay_lessons_stage_${stage}
             COMMAND ${CMAKE_COMMAND} -DKEEPFIRE=$<TARGET_FILE:keepfire> -DSTAGE=${stage}
                     -DDIR=${CMAKE_BINARY_DIR}/lessons-test-${stage}
                     -P ${CMAKE_CURRENT_LIST_DIR}/lessons/check_lessons.cmake)
    set_tests_properties(keepfire_autoplay_lessons_stage_${stage} PROPERTIES
      ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen"
      PASS_REGULAR_EXPRESSION "lessons: stage ${stage} victory"
      FAIL_REGULAR_EXPRESSION "Sanitizer|runtime error|CMake Error")
  endforeach()
endif()
