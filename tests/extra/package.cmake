# make package's Debian package: built from this tree, unpacked into a
# temporary root and started from there with a fresh HOME; the menu entry
# and the metainfo in the source tree are valid.
if(TARGET keepfire AND TARGET keepfire-service)
  add_test(NAME package_installs_and_runs
           COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/package/check_package.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(package_installs_and_runs PROPERTIES
    ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen" TIMEOUT 600
    PASS_REGULAR_EXPRESSION "package keepfire_[0-9.]+_[a-z0-9]+\\.deb installs and runs"
    FAIL_REGULAR_EXPRESSION "Sanitizer|runtime error")
  add_test(NAME package_desktop_file_valid
           COMMAND desktop-file-validate ${CMAKE_SOURCE_DIR}/desktop/package/com.vostrelin.keepfire.desktop)
  add_test(NAME package_metainfo_valid
           COMMAND appstreamcli validate --no-net ${CMAKE_BINARY_DIR}/desktop/com.vostrelin.keepfire.metainfo.xml)
endif()
