# The build's version: the project's version, then the commit's place in the
# history, the number of commits from the root to it (git rev-list --count),
# e.g. 0.1.586. Each commit on a line of history counts one more than its
# parent, so dpkg and apt take every later build for the newer one.
#
# A tree without its history (a source tarball, no git, or a tree inside
# another project's repository) is numbered 0, e.g. 0.1.0, below every counted
# build; so is a shallow clone, whose count would be the depth it was fetched
# to: CI clones the whole history. -DTREVANTA_BUILD_NUMBER=N sets the number
# where the history is not at hand.
#
# Included, it gives trevanta_version(); run as a script,
#   cmake -DSOURCE_DIR=DIR [-DREVISION=REV] [-DBASE=0.1] -P packaging/version.cmake
# prints the version of REV (HEAD unless given) in DIR, as the build works it out.

# trevanta_version(<prefix> SOURCE_DIR BASE REVISION) sets <prefix> (the
# version), <prefix>_NUMBER, <prefix>_COMMIT (abbreviated hash, empty without
# history), <prefix>_DATE (RFC 2822, as a changelog writes it) and
# <prefix>_DAY (YYYY-MM-DD) and <prefix>_EPOCH (seconds since 1970, the
# package's SOURCE_DATE_EPOCH) in the caller's scope: the commit's time.
function(trevanta_version prefix source_dir base revision)
  set(number 0)
  set(commit "")
  set(date "")
  set(day "")
  set(epoch "")
  find_package(Git QUIET)
  if(DEFINED TREVANTA_BUILD_NUMBER AND NOT TREVANTA_BUILD_NUMBER STREQUAL "")
    set(number ${TREVANTA_BUILD_NUMBER})
  elseif(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel --is-shallow-repository
                    WORKING_DIRECTORY ${source_dir}
                    OUTPUT_VARIABLE repo RESULT_VARIABLE status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REPLACE "\n" ";" repo "${repo}")
    list(LENGTH repo fields)
    if(status EQUAL 0 AND fields EQUAL 2)
      list(GET repo 0 top)
      list(GET repo 1 shallow)
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${source_dir}" here)
      if(NOT top STREQUAL here)
        # Another project's repository around an unpacked tarball.
      elseif(shallow STREQUAL "true")
        message(WARNING "trevanta: a shallow clone does not hold the whole history, so this build is "
                        "numbered ${base}.0; fetch it whole (git fetch --unshallow) to number it.")
      else()
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count ${revision} --
                        WORKING_DIRECTORY ${source_dir}
                        OUTPUT_VARIABLE counted RESULT_VARIABLE status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%h%n%aD%n%ad%n%ct --date=short ${revision} --
                        WORKING_DIRECTORY ${source_dir}
                        OUTPUT_VARIABLE described RESULT_VARIABLE described_status ERROR_QUIET
                        OUTPUT_STRIP_TRAILING_WHITESPACE)
        string(REPLACE "\n" ";" described "${described}")
        list(LENGTH described described_fields)
        if(status EQUAL 0 AND counted MATCHES "^[0-9]+$" AND described_status EQUAL 0 AND described_fields EQUAL 4)
          set(number ${counted})
          list(GET described 0 commit)
          list(GET described 1 date)
          list(GET described 2 day)
          list(GET described 3 epoch)
          if(NOT CMAKE_SCRIPT_MODE_FILE)
            # Configured again when a commit, checkout or reset moves HEAD.
            execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path HEAD --git-path logs/HEAD
                            WORKING_DIRECTORY ${source_dir}
                            OUTPUT_VARIABLE watched ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
            string(REPLACE "\n" ";" watched "${watched}")
            foreach(file IN LISTS watched)
              file(REAL_PATH "${file}" file BASE_DIRECTORY ${source_dir})
              if(EXISTS "${file}")
                set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
              endif()
            endforeach()
          endif()
        else()
          message(WARNING "trevanta: git could not count the commits up to ${revision}, so this build is "
                          "numbered ${base}.0.")
        endif()
      endif()
    endif()
  endif()
  if(date STREQUAL "")
    # Without history: the time the tree is built, or the one a reproducible build asks for.
    string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
    string(TIMESTAMP day "%Y-%m-%d" UTC)
    string(TIMESTAMP epoch "%s" UTC)
  endif()
  set(${prefix} "${base}.${number}" PARENT_SCOPE)
  set(${prefix}_NUMBER ${number} PARENT_SCOPE)
  set(${prefix}_COMMIT "${commit}" PARENT_SCOPE)
  set(${prefix}_DATE "${date}" PARENT_SCOPE)
  set(${prefix}_DAY "${day}" PARENT_SCOPE)
  set(${prefix}_EPOCH "${epoch}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED SOURCE_DIR)
    message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=DIR [-DREVISION=REV] [-DBASE=0.1] -P version.cmake")
  endif()
  if(NOT DEFINED REVISION)
    set(REVISION HEAD)
  endif()
  if(NOT DEFINED BASE)
    set(BASE 0.1)
  endif()
  trevanta_version(version "${SOURCE_DIR}" "${BASE}" "${REVISION}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${version}")
endif()
