# cmake -DSITE=<site folder> -DTEMPLATE=<sw.js.in> -P service_worker.cmake
# Writes SITE/sw.js: every file of the site (but the worker itself, the
# install icons in icons/, rooms.json and the compressed copies, FILE.br and
# FILE.gz, which are the same files for the browser) in QUILL_FILES, and in QUILL_VERSION a digest of
# all their contents, the page's included: a build that changes only the page
# is a new worker too.
file(GLOB_RECURSE files RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM files sw.js)
list(REMOVE_ITEM files rooms.json) # asked of the host at each visit: has it online rooms?
list(FILTER files EXCLUDE REGEX "^icons/")
list(FILTER files EXCLUDE REGEX "\\.(br|gz)$")
list(SORT files)
set(digests "")
set(QUILL_FILES "'./'") # the page, kept once as the address it is visited at
foreach(name ${files})
    file(SHA256 ${SITE}/${name} digest)
    string(APPEND digests "${name} ${digest}\n")
    if(NOT name STREQUAL "index.html")
        string(APPEND QUILL_FILES ", './${name}'")
    endif()
endforeach()
string(SHA256 all "${digests}")
string(SUBSTRING ${all} 0 16 QUILL_VERSION)
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
