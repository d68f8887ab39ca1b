# Run by CPack once it has made the package (CPACK_POST_BUILD_SCRIPTS): the
# package is made again by dpkg-deb from its own tree, as Debian's tools make
# one, and beside it the debug symbols' package trevanta-dbgsym.
# - Stripped as dh_strip strips: each program and library's debug sections go
#   to /usr/lib/debug/.build-id/<first two hex digits>/<rest>.debug in
#   trevanta-dbgsym (compressed), the binary keeps a debug link to it.
# - md5sums lists every file (there is no conffile: the postinst makes the
#   desk's settings), Installed-Size is counted after stripping.
# - Reproducible: every file and folder takes the commit's time
#   (CPACK_TREVANTA_EPOCH, packaging/version.cmake), dpkg-deb is given it as
#   SOURCE_DATE_EPOCH for the archive's own times, and owners are root; so
#   the same build packaged twice gives the same bytes.
find_program(DPKG_DEB dpkg-deb REQUIRED)
find_program(OBJCOPY objcopy REQUIRED)
find_program(STRIP strip REQUIRED)
find_program(READELF readelf REQUIRED)
find_program(FIND find REQUIRED)
find_program(TOUCH touch REQUIRED)
find_program(CHMOD chmod REQUIRED)

function(run)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# The files of a package's tree, below the root, sorted; DEBIAN left out.
function(tree_files tree out)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/*")
  list(FILTER files EXCLUDE REGEX "^DEBIAN/")
  list(SORT files)
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# md5sums of a tree, and its Installed-Size in KiB as dpkg-gencontrol counts
# it: each file's size rounded up, one for each folder and link.
function(seal tree)
  tree_files("${tree}" files)
  set(sums "")
  set(kib 0)
  foreach(path IN LISTS files)
    if(IS_SYMLINK "${tree}/${path}")
      math(EXPR kib "${kib} + 1")
      continue()
    endif()
    file(MD5 "${tree}/${path}" md5)
    string(APPEND sums "${md5}  ${path}\n")
    file(SIZE "${tree}/${path}" size)
    math(EXPR kib "${kib} + (${size} + 1023) / 1024")
  endforeach()
  file(GLOB_RECURSE dirs LIST_DIRECTORIES true "${tree}/*")
  foreach(dir IN LISTS dirs)
    if(IS_DIRECTORY "${dir}" AND NOT IS_SYMLINK "${dir}" AND NOT dir MATCHES "/DEBIAN$")
      math(EXPR kib "${kib} + 1")
    endif()
  endforeach()
  file(WRITE "${tree}/DEBIAN/md5sums" "${sums}")
  file(CHMOD "${tree}/DEBIAN/md5sums" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  set(installed_size ${kib} PARENT_SCOPE)
endfunction()

# Every entry of the tree at the commit's time, folders 0755, and the
# package built from it, compressed as the further arguments say.
function(build tree deb)
  run(${FIND} "${tree}" -type d -exec ${CHMOD} 0755 {} +)
  run(${FIND} "${tree}" -exec ${TOUCH} -h -d @${CPACK_TREVANTA_EPOCH} {} +)
  run(${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${CPACK_TREVANTA_EPOCH}
      ${DPKG_DEB} --root-owner-group ${ARGN} --build "${tree}" "${deb}")
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  # The debug package goes where CPack puts the package (cpack -B).
  set(out_dir "${CPACK_PACKAGE_DIRECTORY}")
  if(NOT out_dir)
    get_filename_component(out_dir "${deb}" DIRECTORY)
  endif()
  set(tree "${CPACK_TOPLEVEL_DIRECTORY}/finish/main")
  set(dbg "${CPACK_TOPLEVEL_DIRECTORY}/finish/dbgsym")
  file(REMOVE_RECURSE "${CPACK_TOPLEVEL_DIRECTORY}/finish")
  file(MAKE_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}/finish")
  run(${DPKG_DEB} --raw-extract "${deb}" "${tree}")

  # dh_strip's way with every ELF file: programs and shared libraries. Their
  # debug sections are copied out and compressed all at once (execute_process
  # starts its commands together; none reads another's output): each copy is
  # one thread's work, and the largest program's alone takes most of it.
  tree_files("${tree}" files)
  set(build_ids "")
  set(elves "")
  set(keep_debug "")
  foreach(path IN LISTS files)
    set(file "${tree}/${path}")
    if(IS_SYMLINK "${file}")
      continue()
    endif()
    file(READ "${file}" magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")
      continue()
    endif()
    run(${READELF} -n "${file}")
    if(NOT run_output MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
      message(FATAL_ERROR "${path} has no build id")
    endif()
    set(debug_path "usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")
    list(APPEND build_ids "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
    list(APPEND elves "${path}|${debug_path}")
    get_filename_component(debug_dir "${dbg}/${debug_path}" DIRECTORY)
    file(MAKE_DIRECTORY "${debug_dir}")
    list(APPEND keep_debug COMMAND ${OBJCOPY} --only-keep-debug --compress-debug-sections "${file}" "${dbg}/${debug_path}")
  endforeach()
  if(keep_debug)
    execute_process(${keep_debug} RESULTS_VARIABLE statuses ERROR_VARIABLE err)
    foreach(status IN LISTS statuses)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "objcopy --only-keep-debug: ${err}")
      endif()
    endforeach()
  endif()
  foreach(elf IN LISTS elves)
    string(REPLACE "|" ";" elf "${elf}")
    list(GET elf 0 path)
    list(GET elf 1 debug_path)
    set(file "${tree}/${path}")
    file(CHMOD "${dbg}/${debug_path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    if(path MATCHES "\\.so(\\.|$)")
      run(${STRIP} --remove-section=.comment --remove-section=.note --strip-unneeded "${file}")
    else()
      run(${STRIP} --remove-section=.comment --remove-section=.note "${file}")
    endif()
    run(${OBJCOPY} "--add-gnu-debuglink=${dbg}/${debug_path}" "${file}")
  endforeach()
  list(SORT build_ids)
  list(JOIN build_ids " " build_ids)

  # The main package's control, its Installed-Size counted again.
  seal("${tree}")
  file(STRINGS "${tree}/DEBIAN/control" control_lines)
  set(control "")
  foreach(line IN LISTS control_lines)
    if(line MATCHES "^Installed-Size:")
      set(line "Installed-Size: ${installed_size}")
    elseif(line MATCHES "^(Version|Architecture|Maintainer): (.*)$")
      set(field_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    endif()
    string(APPEND control "${line}\n")
  endforeach()
  file(WRITE "${tree}/DEBIAN/control" "${control}")
  build("${tree}" "${deb}" -Zxz)

  # trevanta-dbgsym, with the fields dh_gencontrol gives a debug package.
  file(MAKE_DIRECTORY "${dbg}/usr/share/doc" "${dbg}/DEBIAN")
  file(CREATE_LINK trevanta "${dbg}/usr/share/doc/trevanta-dbgsym" SYMBOLIC)
  seal("${dbg}")
  file(WRITE "${dbg}/DEBIAN/control"
       "Package: trevanta-dbgsym\n"
       "Source: trevanta\n"
       "Version: ${field_Version}\n"
       "Auto-Built-Package: debug-symbols\n"
       "Architecture: ${field_Architecture}\n"
       "Maintainer: ${field_Maintainer}\n"
       "Installed-Size: ${installed_size}\n"
       "Depends: trevanta (= ${field_Version})\n"
       "Section: debug\n"
       "Priority: optional\n"
       "Description: debug symbols for trevanta\n"
       "Build-Ids: ${build_ids}\n")
  file(CHMOD "${dbg}/DEBIAN/control" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  # Compressed with xz as dh_builddeb compresses a debug package, though its sections are
  # compressed already: lintian refuses an archive of a package that is not. At xz's default
  # level that wins 2 % at a minute and a half of one core; at level 0 it costs a fifth of
  # that for 0.4 % more, on several threads, whose format gives the same bytes whatever
  # their number.
  build("${dbg}" "${out_dir}/trevanta-dbgsym_${field_Version}_${field_Architecture}.deb" -Zxz -z0 --threads-max=8)
  file(REMOVE_RECURSE "${CPACK_TOPLEVEL_DIRECTORY}/finish")
endforeach()
