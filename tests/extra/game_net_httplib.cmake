# The report-queue tests send to a real local server (Debian's cpp-httplib).
if(TARGET test_game_net)
  if(NOT TARGET PkgConfig::CPPHTTPLIB)
    pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  endif()
  target_link_libraries(test_game_net PRIVATE PkgConfig::CPPHTTPLIB)
endif()
