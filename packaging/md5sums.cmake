# Run by CPack once it has made the package (CPACK_POST_BUILD_SCRIPTS).
# CPack's md5sums lists every file, the conffiles too; dpkg keeps a
# conffile's hash of its own and debsums reads md5sums as the files that must
# stay unchanged, so Debian's tools leave conffiles out. The package is made
# again by dpkg-deb from its own tree, with md5sums less the conffiles.
find_program(DPKG_DEB dpkg-deb REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(tree "${CPACK_TOPLEVEL_DIRECTORY}/md5sums-tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND "${DPKG_DEB}" --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  set(conffiles)
  if(EXISTS "${tree}/DEBIAN/conffiles")
    file(STRINGS "${tree}/DEBIAN/conffiles" conffiles)
  endif()
  file(STRINGS "${tree}/DEBIAN/md5sums" sums)
  set(kept)
  foreach(line IN LISTS sums)
    # "<hash>  <path below the root>"; conffiles are named from the root.
    string(REGEX REPLACE "^[0-9a-f]+  " "/" path "${line}")
    if(NOT path IN_LIST conffiles)
      string(APPEND kept "${line}\n")
    endif()
  endforeach()
  file(WRITE "${tree}/DEBIAN/md5sums" "${kept}")
  execute_process(COMMAND "${DPKG_DEB}" --root-owner-group -Zgzip --build "${tree}" "${deb}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
