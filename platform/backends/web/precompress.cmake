# cmake -DSITE=<site folder> -DBROTLI=<brotli> -DGZIP=<gzip> -P precompress.cmake
# Writes beside each file of the site its Brotli copy (FILE.br, quality 11)
# and its gzip copy (FILE.gz, level 9, without the file's name and time, so
# that the same file gives the same bytes), for a server or a static host to
# send to a browser that takes them. A copy newer than its file is kept; a
# copy whose file is gone is removed. PNG files are deflated already: a copy
# would be no smaller, and they have none.
file(GLOB_RECURSE files RELATIVE ${SITE} ${SITE}/*)
foreach(name ${files})
    set(path ${SITE}/${name})
    if(name MATCHES "^(.*)\\.(br|gz)$")
        if(NOT EXISTS ${SITE}/${CMAKE_MATCH_1})
            file(REMOVE ${path})
        endif()
        continue()
    endif()
    if(name MATCHES "\\.png$")
        continue()
    endif()
    if(${path} IS_NEWER_THAN ${path}.br)
        execute_process(COMMAND ${BROTLI} --quality=11 --stdout ${path}
                        OUTPUT_FILE ${path}.br COMMAND_ERROR_IS_FATAL ANY)
    endif()
    if(${path} IS_NEWER_THAN ${path}.gz)
        execute_process(COMMAND ${GZIP} -9 --no-name --stdout ${path}
                        OUTPUT_FILE ${path}.gz COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()
