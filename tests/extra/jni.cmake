# The JNI platform against a real Java VM: test-only Java classes of the
# package com.vostrelin.qel, compiled here, and a native test program that
# hosts the VM and loads libkeepfire_jni. Three runs, one per platform side:
# the full one, an older one without some methods, and none; and a fourth,
# "launch", in which the test's Java classes run the whole game through the
# host entries on an EGL pbuffer (drawn by Mesa's llvmpipe).
#
# Under the sanitizers the host program is instrumented itself, so the VM and
# the library share its ASan runtime (no LD_PRELOAD); the VM's own SIGSEGV use
# (null checks, safepoints) needs ASan's handler off, and its allocations are
# not ours to leak-check.
find_package(JNI QUIET COMPONENTS JVM)
find_package(Java 11 COMPONENTS Development QUIET)
if(TARGET keepfire_jni AND JNI_FOUND AND Java_JAVAC_EXECUTABLE AND TARGET PkgConfig::EGL)
  set(kf_jni_src ${CMAKE_SOURCE_DIR}/tests/jni/java)
  set(kf_jni_classes ${CMAKE_CURRENT_BINARY_DIR}/jni-classes)
  file(GLOB_RECURSE kf_jni_java CONFIGURE_DEPENDS ${kf_jni_src}/*.java)
  file(GLOB kf_jni_common CONFIGURE_DEPENDS ${kf_jni_src}/common/com/vostrelin/qel/*.java)
  file(GLOB kf_jni_full CONFIGURE_DEPENDS ${kf_jni_src}/full/com/vostrelin/qel/*.java)
  file(GLOB kf_jni_nover CONFIGURE_DEPENDS ${kf_jni_src}/nover/com/vostrelin/qel/*.java)
  set(kf_javac ${Java_JAVAC_EXECUTABLE} --release 11 -encoding UTF-8 -Xlint:all -Werror)
  add_custom_command(
    OUTPUT ${kf_jni_classes}/stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${kf_jni_classes}/common ${kf_jni_classes}/full ${kf_jni_classes}/nover
    COMMAND ${kf_javac} -d ${kf_jni_classes}/common ${kf_jni_common}
    COMMAND ${kf_javac} -cp ${kf_jni_classes}/common -d ${kf_jni_classes}/full ${kf_jni_full}
    COMMAND ${kf_javac} -d ${kf_jni_classes}/nover ${kf_jni_nover}
    COMMAND ${CMAKE_COMMAND} -E touch ${kf_jni_classes}/stamp
    DEPENDS ${kf_jni_java}
    COMMENT "Compiling the JNI test classes"
    VERBATIM)
  add_custom_target(keepfire_jni_test_classes ALL DEPENDS ${kf_jni_classes}/stamp)

  add_executable(test_jni ${CMAKE_SOURCE_DIR}/tests/jni/JniPlatformTest.cpp ${CMAKE_SOURCE_DIR}/tests/gles/EglSurface.cpp)
  add_dependencies(test_jni keepfire_jni_test_classes)
  if(TARGET keepfire_assets)
    add_dependencies(test_jni keepfire_assets)
  endif()
  target_include_directories(test_jni PRIVATE ${CMAKE_SOURCE_DIR} ${JNI_INCLUDE_DIRS})
  # Only the shared library and the VM: the game and engine code the test
  # calls must be the library's own copy, the one JNI_OnLoad set up.
  # The EGL context is the test's (the Java side's, on a device).
  target_link_libraries(test_jni PRIVATE keepfire_jni ${JAVA_JVM_LIBRARY} GTest::gtest Threads::Threads PkgConfig::EGL
                                         PkgConfig::GLESV2)
  target_compile_definitions(test_jni PRIVATE KF_JNI_TEST_CLASSES="${kf_jni_classes}"
                                              KF_JNI_LIBRARY="$<TARGET_FILE:keepfire_jni>"
                                              KF_GENERATED_ASSETS="${KF_GENERATED_ASSETS}"
                                              KF_SOURCE_ASSETS="${KF_SOURCE_ASSETS}")
  foreach(mode full nover noclass launch)
    add_test(NAME jni_platform_${mode} COMMAND test_jni ${mode})
    set_tests_properties(jni_platform_${mode} PROPERTIES
      ENVIRONMENT "ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0:use_sigaltstack=0;UBSAN_OPTIONS=print_stacktrace=1;SDL_AUDIODRIVER=dummy"
      TIMEOUT 120)
  endforeach()
else()
  # The JDK is one of the project's packages: without it this test fails
  # rather than vanish from the run.
  add_test(NAME jni_platform COMMAND ${CMAKE_COMMAND} -E echo
           "no JDK found, or no EGL (install default-jdk-headless and libegl-dev, see tools/deps.txt): the JNI platform is untested")
  set_tests_properties(jni_platform PROPERTIES FAIL_REGULAR_EXPRESSION "no JDK found")
endif()
