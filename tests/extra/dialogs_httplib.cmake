# The ranking tests ask a real local server (Debian's cpp-httplib).
if(TARGET test_game_dialogs)
  if(NOT TARGET PkgConfig::CPPHTTPLIB)
    pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  endif()
  target_link_libraries(test_game_dialogs PRIVATE PkgConfig::CPPHTTPLIB)
endif()
