# The packages that `cmake --build ... --target package` makes, included by
# the top CMakeLists.txt after packaging/install.cmake, whose files they
# hold: a zip on Windows, a .tar.gz and a .deb on Linux.
set(FXBANK_MAINTAINER "the fxbank authors <fxbank@example.org>" CACHE STRING
  "The packages' maintainer, a name and an e-mail address")
set(CPACK_PACKAGE_VENDOR "the fxbank authors")
set(CPACK_PACKAGE_CONTACT "${FXBANK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FXBANK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "builds effects banks from programs of existing banks")
set(CPACK_PACKAGE_DESCRIPTION "fxbank builds a new effects bank, eight programs in a bin file and one
line of text per program in a txt file, out of programs chosen from
existing banks, as a small config file lists them. It never changes the
banks it reads, never overwrites a bank, and a bank it reports created is
on the disk.
.
fxbank-list shows the programs of every bank in a folder, one line each,
ready to be copied into a config file.
.
fxbank-studio shows the banks of a folder in the browser, on this computer
alone, where a new bank is built by pointing: no config file to write.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME fxbank-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_PACKAGE_FILE_NAME fxbank-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # fxbank-studio is linked against the system's C and C++ libraries.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
