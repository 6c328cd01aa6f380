# Installing the desktop program: the binary, its launcher, its icons and
# its software-centre entry, as a desktop expects them under the prefix.
#
# Run as a script (cmake -DBUILD_DIR=... -DPREFIX=... -P install.cmake) it
# installs the build into PREFIX and checks that every file landed.

set(KORVANIX_INSTALLED_FILES
  bin/korvanix
  share/applications/korvanix.desktop
  share/metainfo/io.github.korvanix.quelldeck.metainfo.xml
  share/icons/hicolor/16x16/apps/korvanix.png
  share/icons/hicolor/32x32/apps/korvanix.png
  share/icons/hicolor/48x48/apps/korvanix.png
  share/icons/hicolor/128x128/apps/korvanix.png
  share/icons/hicolor/256x256/apps/korvanix.png)

if(CMAKE_SCRIPT_MODE_FILE)
  file(REMOVE_RECURSE "${PREFIX}")
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                  RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
  endif()
  foreach(file IN LISTS KORVANIX_INSTALLED_FILES)
    if(NOT EXISTS "${PREFIX}/${file}")
      message(FATAL_ERROR "not installed: ${file}")
    endif()
  endforeach()
  execute_process(COMMAND "${PREFIX}/bin/korvanix" --version RESULT_VARIABLE result
                  OUTPUT_QUIET ERROR_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the installed bin/korvanix does not run: ${result}")
  endif()
  return()
endif()

include(GNUInstallDirs)

install(TARGETS korvanix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/dist/korvanix.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/dist/io.github.korvanix.quelldeck.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/res/icon/hicolor/korvanix-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME korvanix.png)
endforeach()

if(KORVANIX_TESTS)
  add_test(NAME install_layout
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
            -DPREFIX=${CMAKE_BINARY_DIR}/install-check -P ${CMAKE_CURRENT_LIST_FILE})
  # The validators pass files with warnings; a warning fails here too.
  find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
  if(DESKTOP_FILE_VALIDATE)
    add_test(NAME desktop_entry_valid
      COMMAND ${DESKTOP_FILE_VALIDATE} ${PROJECT_SOURCE_DIR}/dist/korvanix.desktop)
    set_tests_properties(desktop_entry_valid PROPERTIES FAIL_REGULAR_EXPRESSION "error|warning")
  endif()
  find_program(APPSTREAMCLI appstreamcli)
  if(APPSTREAMCLI)
    add_test(NAME metainfo_valid
      COMMAND ${APPSTREAMCLI} validate --no-net --pedantic
              ${PROJECT_SOURCE_DIR}/dist/io.github.korvanix.quelldeck.metainfo.xml)
    set_tests_properties(metainfo_valid PROPERTIES FAIL_REGULAR_EXPRESSION "^[EWIP]:|\n[EWIP]:")
  endif()
endif()
