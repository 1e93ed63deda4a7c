# cmake -DSITE=<site folder> -DKEEP=<file,file,...> -P prune_site.cmake
# Removes from the site every file the build no longer writes (KEEP names,
# relative to the site, those it does), so that a folder built before keeps
# nothing an earlier build left there: the service worker would list it and
# a first visit fetch it. The worker and the compressed copies are not
# touched here (precompress.cmake removes a copy whose file is gone).
string(REPLACE "," ";" keep "${KEEP}")
file(GLOB_RECURSE files RELATIVE ${SITE} ${SITE}/*)
foreach(name ${files})
    if(name STREQUAL "sw.js" OR name MATCHES "\\.(br|gz)$")
        continue()
    endif()
    list(FIND keep ${name} kept)
    if(kept EQUAL -1)
        file(REMOVE ${SITE}/${name})
    endif()
endforeach()
