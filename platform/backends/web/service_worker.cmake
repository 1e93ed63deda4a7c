# cmake -DSITE=<site folder> -DTEMPLATE=<sw.js.in> -P service_worker.cmake
# Writes SITE/sw.js: every file of the site (but the worker itself, the page
# under its own name and the install icons in icons/) in
# QUILL_FILES, and in QUILL_VERSION a digest of all their contents.
file(GLOB_RECURSE files RELATIVE ${SITE} ${SITE}/*)
# The page is kept as ./ (the address it is visited at), once.
list(REMOVE_ITEM files sw.js index.html)
list(FILTER files EXCLUDE REGEX "^icons/")
list(SORT files)
set(digests "")
set(QUILL_FILES "'./'")
foreach(name ${files})
    file(SHA256 ${SITE}/${name} digest)
    string(APPEND digests "${name} ${digest}\n")
    string(APPEND QUILL_FILES ", './${name}'")
endforeach()
string(SHA256 all "${digests}")
string(SUBSTRING ${all} 0 16 QUILL_VERSION)
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
