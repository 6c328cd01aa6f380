# What a Windows player downloads, built beside korvanix.exe in build/windows:
#   korvanix.exe's resources: its icon group, version information, manifest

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
