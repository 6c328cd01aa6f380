# Installing the desktop program: the binary, its window module, its
# launcher, its icons and its software-centre entry, as a desktop expects
# them under the prefix.
#
# Run as a script (cmake -DBUILD_DIR=... -DPREFIX=... [-DDESKTOP_MODULE=...]
# -P install.cmake) it installs the build into PREFIX and checks that every
# file landed and that the installed program finds its desktop module.

set(KORVANIX_INSTALLED_FILES
  bin/korvanix
  share/applications/korvanix.desktop
  share/metainfo/io.github.korvanix.quelldeck.metainfo.xml
  share/man/man6/korvanix.6.gz
  share/doc/korvanix/copyright
  share/icons/hicolor/16x16/apps/korvanix.png
  share/icons/hicolor/24x24/apps/korvanix.png
  share/icons/hicolor/32x32/apps/korvanix.png
  share/icons/hicolor/48x48/apps/korvanix.png
  share/icons/hicolor/64x64/apps/korvanix.png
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
  if(DESKTOP_MODULE)
    if(NOT EXISTS "${PREFIX}/${DESKTOP_MODULE}")
      message(FATAL_ERROR "not installed: ${DESKTOP_MODULE}")
    endif()
    # Without a display the window cannot open, but only once the installed
    # program has found and loaded its desktop module does it say so.
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
              SDL_VIDEODRIVER=x11
              "${PREFIX}/bin/korvanix"
      RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
    if(NOT result EQUAL 1 OR NOT errors MATCHES "^korvanix: no display: ")
      message(FATAL_ERROR "the installed bin/korvanix did not load its desktop module "
                          "(status ${result}): ${errors}")
    endif()
  endif()
  return()
endif()

include(GNUInstallDirs)

install(TARGETS korvanix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The desktop window's module, loaded by the program for a windowed run only.
set(desktopModule "")
if(TARGET korvanix_sdl)
  install(TARGETS korvanix_sdl LIBRARY DESTINATION ${KORVANIX_DESKTOP_MODULE_INSTALL_DIR})
  set(desktopModule ${KORVANIX_DESKTOP_MODULE_INSTALL_DIR}/$<TARGET_FILE_NAME:korvanix_sdl>)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/dist/korvanix.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/dist/io.github.korvanix.quelldeck.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/res/icon/hicolor/korvanix-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME korvanix.png)
endforeach()

if(KORVANIX_TESTS)
  add_test(NAME install_layout
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
            -DPREFIX=${CMAKE_BINARY_DIR}/install-check "-DDESKTOP_MODULE=${desktopModule}"
            -P ${CMAKE_CURRENT_LIST_FILE})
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

# The manual page and the Debian package.
include(${CMAKE_CURRENT_LIST_DIR}/packaging.cmake)
