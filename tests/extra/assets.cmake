# The asset set is deterministic: generating it again gives the same bytes.
if(TARGET keepfire_assetgen)
  add_test(NAME assets_deterministic
           COMMAND sh -c "rm -rf \"$1\" && \"$2\" \"$3\" \"$1\" >/dev/null && diff -r -q -x .generated \"$1\" \"$4\""
                   sh ${CMAKE_BINARY_DIR}/assets-again $<TARGET_FILE:keepfire_assetgen>
                   ${CMAKE_SOURCE_DIR}/tools/assetgen/manifest.txt ${KF_GENERATED_ASSETS})
endif()
