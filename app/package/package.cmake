# The Debian package: `cpack -G DEB` in the build folder makes
# quillon_<version>_<arch>.deb from what `cmake --install` puts in place
# (the program, its launcher entry, icon, manual page, AppStream metainfo,
# copyright file and changelog), installed under /usr.
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compare two text files side by side")
# Lines of at most 80 characters, as the package tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "Quillon (qlview) runs diff on two text files and shows both side by side,
aligned row for row, with removed, added and changed rows in three colours,
a map of the changes and a menu of every change. It also serves as the
external diff command of svn and git.")
set(CPACK_PACKAGE_CONTACT "${QL_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
# Without debugging symbols: a tenth of the size.
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# What it runs on: Qt 6 widgets (with the X11 and Wayland platform plugins of
# libqt6gui6), the diff program it calls, the font it draws with, the charset
# detector.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6widgets6 (>= ${Qt6Widgets_VERSION_MAJOR}.${Qt6Widgets_VERSION_MINOR}), libqt6gui6, libqt6core6, libc6, libstdc++6, diffutils, fonts-dejavu-core, libuchardet0")
# Glyphs for Chinese, Japanese and Korean text, which the text font lacks.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-droid-fallback")
include(CPack)
