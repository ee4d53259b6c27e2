# What `cmake --install` puts in place, included by the top CMakeLists.txt:
# the programs, the README and the example banks; on Linux also the manual
# pages, the changelog, the completions and the desktop entry.
# The Windows zip holds them side by side. The programs are installed
# stripped, as the packages hold them.
install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
if(WIN32)
  set(doc_dir .)
  install(TARGETS fxbank fxbank-list RUNTIME DESTINATION .)
  if(FXBANK_STUDIO)
    install(TARGETS fxbank-studio RUNTIME DESTINATION .)
  endif()
else()
  include(GNUInstallDirs)
  set(doc_dir ${CMAKE_INSTALL_DOCDIR})
  install(TARGETS fxbank fxbank-list RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(pages fxbank fxbank-list)
  if(FXBANK_STUDIO)
    install(TARGETS fxbank-studio RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    # Started from the desktop's menu, in a terminal that shows its address
    # and stops it when closed; a folder given is the one served.
    install(FILES packaging/fxbank-studio.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    list(APPEND pages fxbank-studio)
  endif()
  # The compilers' and the C library's version notes (.comment) are no
  # use to a user and only make the programs larger.
  if(CMAKE_OBJCOPY)
    install(CODE "foreach(program ${pages})
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()")
  endif()
  # Man pages, compressed as Debian keeps them.
  find_program(FXBANK_GZIP gzip)
  foreach(page ${pages})
    configure_file(packaging/${page}.1.in ${page}.1 @ONLY)
    if(FXBANK_GZIP)
      add_custom_command(OUTPUT ${page}.1.gz
        COMMAND ${FXBANK_GZIP} -9 -n -c ${page}.1 > ${page}.1.gz
        DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${page}.1
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        VERBATIM)
      list(APPEND man_pages ${CMAKE_CURRENT_BINARY_DIR}/${page}.1.gz)
    else()
      list(APPEND man_pages ${CMAKE_CURRENT_BINARY_DIR}/${page}.1)
    endif()
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES packaging/copyright DESTINATION ${doc_dir})
  # The changelog, compressed as Debian keeps it, and the note that the
  # static link is meant, for lintian.
  if(FXBANK_GZIP)
    add_custom_command(OUTPUT changelog.gz
      COMMAND ${FXBANK_GZIP} -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog > changelog.gz
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      VERBATIM)
    add_custom_target(changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${doc_dir})
  endif()
  install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
    RENAME fxbank)
  # Where bash-completion looks for a command's completion: a file named
  # after the command.
  install(FILES packaging/completion/fxbank packaging/completion/fxbank-list
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()
if(FXBANK_STUDIO)
  # The licences of the two libraries compiled into fxbank-studio.
  install(FILES third_party/cpp-httplib/LICENSE DESTINATION ${doc_dir} RENAME LICENSE.cpp-httplib)
  find_file(FXBANK_JSON_COPYRIGHT copyright PATHS /usr/share/doc/nlohmann-json3-dev
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(FXBANK_JSON_COPYRIGHT)
    install(FILES ${FXBANK_JSON_COPYRIGHT} DESTINATION ${doc_dir} RENAME LICENSE.nlohmann-json)
  endif()
endif()
install(FILES README.md LICENSE DESTINATION ${doc_dir})
# Beside the README as in the source, so that its links find them: the
# picture of the studio, and on Linux the developers' document.
install(FILES docs/studio.png DESTINATION ${doc_dir}/docs)
if(NOT WIN32)
  install(FILES docs/DEVELOPING.md DESTINATION ${doc_dir}/docs)
endif()
install(DIRECTORY examples DESTINATION ${doc_dir})
