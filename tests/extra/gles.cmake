# OpenGL ES 2 drawing on this machine: Mesa's software rasteriser (llvmpipe)
# through EGL with no display (tests/gles/EglSurface). test_gles compares the
# GLES device with the offscreen renderer, picture for picture;
# test_render_gles runs the engine's own drawing tests through it.
# No leak check here: LeakSanitizer's scan of thread-local storage meets a
# bogus range in the dynamically loaded Mesa driver now and then and the
# check itself dies ("Tracer caught signal 11") after the tests passed. The
# same engine code is leak-checked in the offscreen renderer's tests. (One
# variable only: gtest_discover_tests splits a list into separate properties.)
set(kf_gles_env "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
if(TARGET keepfire_gles_testkit)
  file(GLOB kf_gles_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/gles/*Test.cpp)
  add_executable(test_gles ${kf_gles_tests})
  target_link_libraries(test_gles PRIVATE keepfire_gles_testkit GTest::gtest_main)
  set(kf_render_tests AtlasTest LabelTest NineSliceClippingTest SpriteTest)
  list(TRANSFORM kf_render_tests PREPEND ${CMAKE_SOURCE_DIR}/tests/engine/render/)
  list(TRANSFORM kf_render_tests APPEND .cpp)
  add_executable(test_render_gles ${kf_render_tests})
  target_compile_definitions(test_render_gles PRIVATE KF_RENDER_ON_GLES)
  target_link_libraries(test_render_gles PRIVATE keepfire_gles_testkit GTest::gtest_main)
  foreach(exe test_gles test_render_gles)
    if(TARGET keepfire_assets)
      add_dependencies(${exe} keepfire_assets)
    endif()
    gtest_discover_tests(${exe} WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60
                         TEST_PREFIX "${exe}." PROPERTIES ENVIRONMENT "${kf_gles_env}")
  endforeach()
else()
  # The OpenGL ES and EGL packages are the project's: without them this
  # fails rather than vanish from the run.
  add_test(NAME gles COMMAND ${CMAKE_COMMAND} -E echo
           "no OpenGL ES 2 or EGL found (install libgles-dev libegl-dev libegl1-mesa-dev, see tools/deps.txt): the GLES device is untested")
  set_tests_properties(gles PROPERTIES FAIL_REGULAR_EXPRESSION "no OpenGL ES 2")
endif()
