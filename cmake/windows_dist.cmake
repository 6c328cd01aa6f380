# What a Windows player downloads, built beside korvanix.exe in build/windows:
#   korvanix.exe's resources: its icon group, version information, manifest
#   dist/korvanix-VERSION-win64.zip   the program, README.txt and LICENCE.txt
#   dist/korvanix-VERSION-setup.exe   the same three, installed per user by NSIS
# The target korvanix_windows_dist makes both; `make windows` builds it.
#
# Run as a script (cmake -DSOURCE=... -DTARGET=... -P windows_dist.cmake) it
# writes SOURCE as TARGET with Windows' CRLF line ends, so Notepad of every
# age shows the README and the licence as lines.

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${SOURCE}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${TARGET}" "${text}")
  return()
endif()

set(KORVANIX_COMPANY "Korvanix Quelldeck developers")
set(KORVANIX_COPYRIGHT "Copyright 2026 the ${KORVANIX_COMPANY}")
set(KORVANIX_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")

# --- the exe's resources ------------------------------------------------------
enable_language(RC)
set(KORVANIX_ICON_FILE ${PROJECT_SOURCE_DIR}/res/icon/korvanix.ico)
set(KORVANIX_MANIFEST_FILE ${CMAKE_BINARY_DIR}/generated/korvanix.exe.manifest)
configure_file(${PROJECT_SOURCE_DIR}/dist/windows/korvanix.exe.manifest.in
               ${KORVANIX_MANIFEST_FILE} @ONLY)
set(resourceScript ${CMAKE_BINARY_DIR}/generated/korvanix.rc)
configure_file(${PROJECT_SOURCE_DIR}/dist/windows/korvanix.rc.in ${resourceScript} @ONLY)
# windres reads the icon and the manifest itself; CMake would not know to
# compile the script again when one of them changes.
set_source_files_properties(${resourceScript} PROPERTIES
  OBJECT_DEPENDS "${KORVANIX_ICON_FILE};${KORVANIX_MANIFEST_FILE}")
target_sources(korvanix PRIVATE ${resourceScript})

# --- the portable zip and the installer --------------------------------------
find_program(KORVANIX_ZIP zip)
find_program(KORVANIX_MAKENSIS makensis)
if(NOT KORVANIX_ZIP OR NOT KORVANIX_MAKENSIS)
  message(STATUS "zip or makensis not found: no Windows zip or installer")
  return()
endif()

set(distFolder ${CMAKE_BINARY_DIR}/dist)
set(zipName korvanix-${PROJECT_VERSION}-win64)
# What the zip unpacks to: one folder, so it never spills over a Downloads folder.
set(stage ${distFolder}/${zipName})
set(KORVANIX_WINDOWS_ZIP ${distFolder}/${zipName}.zip)
set(KORVANIX_WINDOWS_SETUP ${distFolder}/korvanix-${PROJECT_VERSION}-setup.exe)
set(textFiles ${stage}/README.txt ${stage}/LICENCE.txt)

add_custom_command(
  OUTPUT ${stage}/README.txt
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/README.md -DTARGET=${stage}/README.txt
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_LIST_FILE}
  VERBATIM)
# The terms a player gets the game on, as the Debian package states them.
add_custom_command(
  OUTPUT ${stage}/LICENCE.txt
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/dist/copyright
          -DTARGET=${stage}/LICENCE.txt -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${PROJECT_SOURCE_DIR}/dist/copyright ${CMAKE_CURRENT_LIST_FILE}
  VERBATIM)
# A player downloads the program without its debugging sections: half the size.
add_custom_command(
  OUTPUT ${stage}/korvanix.exe
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
  COMMAND ${CMAKE_STRIP} -o ${stage}/korvanix.exe $<TARGET_FILE:korvanix>
  DEPENDS korvanix
  VERBATIM)

# The zip is written anew each time: zip would otherwise add to an old one.
add_custom_command(
  OUTPUT ${KORVANIX_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${KORVANIX_WINDOWS_ZIP}
  COMMAND ${KORVANIX_ZIP} -q -X -9 -r -D ${KORVANIX_WINDOWS_ZIP} ${zipName}
  WORKING_DIRECTORY ${distFolder}
  DEPENDS ${stage}/korvanix.exe ${textFiles}
  COMMENT "Packing ${zipName}.zip"
  VERBATIM)

add_custom_command(
  OUTPUT ${KORVANIX_WINDOWS_SETUP}
  COMMAND ${KORVANIX_MAKENSIS} -V2 -NOCD
          -DVERSION=${PROJECT_VERSION} -DVERSION_QUAD=${KORVANIX_VERSION_QUAD}
          "-DCOMPANY=${KORVANIX_COMPANY}" -DSTAGE=${stage} -DICON=${KORVANIX_ICON_FILE}
          -DOUTFILE=${KORVANIX_WINDOWS_SETUP}
          ${PROJECT_SOURCE_DIR}/dist/windows/installer.nsi
  DEPENDS ${stage}/korvanix.exe ${textFiles} ${PROJECT_SOURCE_DIR}/dist/windows/installer.nsi
          ${KORVANIX_ICON_FILE}
  COMMENT "Building the installer korvanix-${PROJECT_VERSION}-setup.exe"
  VERBATIM)

add_custom_target(korvanix_windows_dist ALL
  DEPENDS ${KORVANIX_WINDOWS_ZIP} ${KORVANIX_WINDOWS_SETUP})
