# Makes the Debian package of the build, unpacks it into a scratch root and
# checks that the program, launcher entry, icon, manual page and metainfo
# are where desktops look for them, and that it names what it runs on.
#   cmake -DCPACK=<cpack> -DBUILD=<build dir> -DSCRATCH=<scratch dir> -P package_test.cmake
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND "${CPACK}" -G DEB -B "${SCRATCH}/out" --config "${BUILD}/CPackConfig.cmake"
                WORKING_DIRECTORY "${BUILD}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed (${rc}):\n${out}\n${err}")
endif()
file(GLOB debs "${SCRATCH}/out/quillon_*.deb")
list(LENGTH debs n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "expected one quillon_*.deb, found: ${debs}")
endif()

set(root "${SCRATCH}/root")
execute_process(COMMAND dpkg -x "${debs}" "${root}" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg -x failed (${rc}): ${err}")
endif()

foreach(f usr/bin/qlview
          usr/share/applications/qlview.desktop
          usr/share/icons/hicolor/scalable/apps/qlview.svg
          usr/share/man/man1/qlview.1.gz
          usr/share/metainfo/org.quillon.qlview.metainfo.xml
          usr/share/doc/quillon/copyright
          usr/share/doc/quillon/changelog.gz)
  if(NOT EXISTS "${root}/${f}")
    message(FATAL_ERROR "not in the package: /${f}")
  endif()
endforeach()
execute_process(COMMAND test -x "${root}/usr/bin/qlview" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "/usr/bin/qlview is not executable")
endif()
# The packaged (stripped) program runs: a picture of a comparison, with a
# store of its own.
file(WRITE "${SCRATCH}/a.txt" "one\ntwo\n")
file(WRITE "${SCRATCH}/b.txt" "one\n2\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=QT_QPA_PLATFORM "XDG_CONFIG_HOME=${SCRATCH}/config"
                        "HOME=${SCRATCH}" "${root}/usr/bin/qlview" "--snapshot=${SCRATCH}/p.png"
                        "${SCRATCH}/a.txt" "${SCRATCH}/b.txt"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS "${SCRATCH}/p.png")
  message(FATAL_ERROR "the packaged qlview did not draw its picture (${rc}):\n${err}")
endif()
file(STRINGS "${root}/usr/share/applications/qlview.desktop" entry)
list(FIND entry "Exec=qlview --left %F" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the packaged launcher entry does not run qlview --left %F")
endif()

execute_process(COMMAND dpkg-deb -f "${debs}" Package Depends OUTPUT_VARIABLE fields RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -f failed (${rc})")
endif()
foreach(want "Package: quillon" "libqt6widgets6" "diffutils" "fonts-dejavu-core")
  string(FIND "${fields}" "${want}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package's fields lack '${want}':\n${fields}")
  endif()
endforeach()

# The metainfo passes the AppStream validator where it is installed.
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
  execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net
                          "${root}/usr/share/metainfo/org.quillon.qlview.metainfo.xml"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate failed (${rc}):\n${out}\n${err}")
  endif()
else()
  message(STATUS "appstreamcli not installed: metainfo not validated")
endif()
# The changelog's latest entry is this version's, signed by the package's
# maintainer.
execute_process(COMMAND gzip -dc "${root}/usr/share/doc/quillon/changelog.gz" OUTPUT_VARIABLE changelog
                RESULT_VARIABLE rc)
execute_process(COMMAND dpkg-deb -f "${debs}" Version Maintainer OUTPUT_VARIABLE vm)
string(REGEX MATCH "Version: ([^\n]*)" _ "${vm}")
set(version "${CMAKE_MATCH_1}")
string(REGEX MATCH "Maintainer: ([^\n]*)" _ "${vm}")
set(maintainer "${CMAKE_MATCH_1}")
if(NOT rc EQUAL 0 OR NOT changelog MATCHES "^quillon \\(${version}\\) " OR NOT changelog MATCHES "\n -- ${maintainer}  ")
  message(FATAL_ERROR "the changelog does not begin with version ${version} by ${maintainer}:\n${changelog}")
endif()
if(maintainer MATCHES "@localhost|^$")
  message(FATAL_ERROR "no real maintainer: '${maintainer}'")
endif()

# Debian's package checker finds no error in it.
find_program(LINTIAN lintian)
if(LINTIAN)
  execute_process(COMMAND "${LINTIAN}" --fail-on error "${debs}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lintian found errors (${rc}):\n${out}\n${err}")
  endif()
else()
  message(STATUS "lintian not installed: the package is not checked by it")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
