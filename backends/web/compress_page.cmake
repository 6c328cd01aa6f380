# Keeps a brotli copy beside each of the page's text and wasm files
# (`korvanix.wasm.br` beside `korvanix.wasm`), made again whenever the file
# is newer, for hosts that send such copies to browsers that take them
# (`tools/serve_web.py` does): some 15 % fewer bytes than gzip before the
# first frame. A copy whose file is gone is removed.
# cmake -DDIST=folder -DBROTLI=/usr/bin/brotli -P compress_page.cmake
file(GLOB copies "${DIST}/*.br")
foreach(copy IN LISTS copies)
  string(REGEX REPLACE "\\.br$" "" file "${copy}")
  if(NOT EXISTS "${file}")
    file(REMOVE "${copy}")
  endif()
endforeach()
file(GLOB files "${DIST}/*.html" "${DIST}/*.js" "${DIST}/*.wasm" "${DIST}/*.bin" "${DIST}/*.webmanifest")
foreach(file IN LISTS files)
  if(NOT EXISTS "${file}.br" OR "${file}" IS_NEWER_THAN "${file}.br")
    execute_process(COMMAND "${BROTLI}" --quality=11 --no-copy-stat --force --output=${file}.br.part ${file}
                    RESULT_VARIABLE failed)
    if(failed)
      file(REMOVE "${file}.br.part")
      message(FATAL_ERROR "brotli could not compress ${file}")
    endif()
    # Readable by a web server, as the file itself is.
    file(CHMOD "${file}.br.part" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(RENAME "${file}.br.part" "${file}.br")
  endif()
endforeach()
