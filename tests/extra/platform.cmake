# The desktop platform is part of the desktop program, not of a library: its
# tests compile it in, with the build's version name as the program has it.
if(TARGET test_game_platform)
  target_sources(test_game_platform PRIVATE ${CMAKE_SOURCE_DIR}/desktop/DesktopPlatform.cpp)
  target_compile_definitions(test_game_platform PRIVATE KF_VERSION_NAME="${PROJECT_VERSION}")
endif()
