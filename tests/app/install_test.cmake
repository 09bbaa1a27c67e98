# Installs the build into a scratch prefix and checks the program, its
# launcher entry, icon and manual page land where desktops look for them.
#   cmake -DBUILD=<build dir> -DPREFIX=<scratch dir> -P install_test.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed (${rc}):\n${out}\n${err}")
endif()

foreach(f bin/qlview
          share/applications/qlview.desktop
          share/icons/hicolor/scalable/apps/qlview.svg
          share/man/man1/qlview.1.gz
          share/metainfo/org.quillon.qlview.metainfo.xml
          share/doc/quillon/copyright
          share/doc/quillon/changelog.gz)
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

file(STRINGS "${PREFIX}/share/applications/qlview.desktop" entry)
list(GET entry 0 first)
if(NOT first STREQUAL "[Desktop Entry]")
  message(FATAL_ERROR "desktop entry starts with '${first}'")
endif()
foreach(line "Type=Application" "Name=Quillon" "Exec=qlview --left %F" "Icon=qlview"
             "Categories=Development;Utility;" "MimeType=text/plain;")
  list(FIND entry "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "desktop entry lacks '${line}'")
  endif()
endforeach()

file(READ "${PREFIX}/share/icons/hicolor/scalable/apps/qlview.svg" icon)
if(NOT icon MATCHES "<svg[^>]*xmlns=\"http://www.w3.org/2000/svg\"")
  message(FATAL_ERROR "icon is not an SVG picture")
endif()
file(REMOVE_RECURSE "${PREFIX}")
