# Writes the service worker into the page's folder, its cache named by a
# hash of every file it keeps, so any change to the page makes a new cache,
# and each file's SHA-256, which the worker checks every copy against.
# cmake -DDIST=folder -DTEMPLATE=service_worker.js -DFILES="a|b|c" -P service_worker.cmake
string(REPLACE "|" ";" FILES "${FILES}")
set(hashes "")
set(list "")
set(digests "")
foreach(file IN LISTS FILES)
  file(SHA256 "${DIST}/${file}" hash)
  string(APPEND hashes "${file} ${hash}\n")
  if(list)
    string(APPEND list ", ")
    string(APPEND digests ", ")
  endif()
  string(APPEND list "'${file}'")
  string(APPEND digests "'${file}': '${hash}'")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING "${version}" 0 16 KORVANIX_CACHE_VERSION)
set(KORVANIX_CACHE_FILES "${list}")
set(KORVANIX_CACHE_DIGESTS "${digests}")
configure_file("${TEMPLATE}" "${DIST}/service_worker.js" @ONLY)
