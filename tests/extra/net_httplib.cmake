# The HTTP client tests run a real local server with Debian's cpp-httplib,
# which is a compiled library (with its own compile definitions).
if(TARGET test_engine_net)
  pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  target_link_libraries(test_engine_net PRIVATE PkgConfig::CPPHTTPLIB)
endif()
