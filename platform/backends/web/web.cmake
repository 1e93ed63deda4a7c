# The web build: the game and the services compiled to WebAssembly with the
# page's own glue (web/). Writes the whole site, exactly the files to serve,
# into site/ of the build folder: the page, its style, one script of its
# modules bundled with the program's Emscripten glue (main.mjs),
# quillmarsh.wasm, the web app manifest, the icons and the service worker;
# beside each of them its Brotli and gzip copies (FILE.br, FILE.gz), which
# quillmarsh-server, or a static host set up to, sends to the browsers that
# take them.
#
#   NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B build-web
#   cmake --build build-web        # then serve build-web/site/
#
# A first visit downloads all of it, so everything is built for size: the
# program at -Oz, whole (link-time optimisation drops what nothing calls),
# with Binaryen's wasm-opt at -Oz after the link (Emscripten runs it at that
# level), the small allocator and no C++ exceptions; the page's modules and
# the glue bundled into one minified script (one request, one compression
# stream), the style and the other scripts minified.

set(WEB_SITE_DIR ${CMAKE_BINARY_DIR}/site)
# Emscripten's output (the glue and the wasm), and the page's modules
# gathered with the files the build writes for them, ready to bundle.
set(WEB_PROGRAM_DIR ${CMAKE_BINARY_DIR}/program)
set(WEB_PAGE_DIR ${CMAKE_BINARY_DIR}/page)

# Programs of Debian packages the site's build runs.
foreach(tool brotli gzip esbuild)
    string(TOUPPER ${tool} var)
    find_program(${var} ${tool})
    if(NOT ${var})
        message(FATAL_ERROR "${tool} not found: install the Debian package ${tool}")
    endif()
endforeach()

file(GLOB WEB_BACKEND_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/backends/web/*.cpp)
add_executable(quillmarsh ${PROJECT_SOURCE_DIR}/game/entry.cpp ${WEB_BACKEND_SOURCES})
target_link_libraries(quillmarsh PRIVATE quill_game pc_core)
set_target_properties(quillmarsh PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${WEB_PROGRAM_DIR}
    # Debian's emscripten finds its JavaScript modules there; a node not
    # installed by Debian does not look there by itself.
    RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")
target_link_options(quillmarsh PRIVATE
    -sENVIRONMENT=web
    # getch and delay block: the program sleeps on the page's promises.
    -sASYNCIFY
    # Only direct calls reach a wait (getch, delay): the functions called
    # through pointers (the quit routine, the graphics error) never sleep, so
    # the drawing code is not instrumented for unwinding, which made it
    # several times slower (bench/fast_forward_web.mjs).
    -sASYNCIFY_IGNORE_INDIRECT
    # An ES module the page imports; the page calls main itself (as an async
    # call, so that exit from a resumed wait ends in its promise). Each game
    # is a fresh instance of the module: fresh memory, fresh static state.
    -sMODULARIZE -sEXPORT_ES6 -sEXPORT_NAME=createQuillmarsh
    -sINVOKE_RUN=0
    -sEXPORTED_FUNCTIONS=_main
    -sEXPORTED_RUNTIME_METHODS=ccall
    # The glue reads only what the page hands it (program.mjs), and keeps no
    # file system, errno texts or decoder for browsers without TextDecoder.
    -sINCOMING_MODULE_JS_API=[quill,instantiateWasm]
    -sFILESYSTEM=0 -sSUPPORT_ERRNO=0 -sTEXTDECODER=2
    # No eval or new Function: the page's Content-Security-Policy allows
    # its own scripts and WebAssembly only.
    -sDYNAMIC_EXECUTION=0
    # For size: wasm-opt -Oz; emmalloc, a few KiB where dlmalloc takes ten
    # (the game allocates little, and mostly at its start).
    -Oz -flto -fno-exceptions
    -sMALLOC=emmalloc)

# The page. Its modules, with the kinds' table and the program's glue, are
# gathered in page/ and bundled by esbuild into one minified main.mjs: the
# page imports nothing else, and the glue is the one built with the wasm
# beside it. The style and the classic scripts are minified, the rest copied.
file(GLOB WEB_PAGE_FILES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/web/*.html ${PROJECT_SOURCE_DIR}/web/*.css
    ${PROJECT_SOURCE_DIR}/web/*.js ${PROJECT_SOURCE_DIR}/web/*.json
    ${PROJECT_SOURCE_DIR}/web/*.webmanifest)
file(GLOB WEB_PAGE_MODULES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/*.mjs)
set(WEB_SITE_FILES)
foreach(src ${WEB_PAGE_FILES})
    get_filename_component(name ${src} NAME)
    if(name MATCHES "\\.(css|js)$")
        set(write ${ESBUILD} ${src} --minify --log-level=warning --outfile=${WEB_SITE_DIR}/${name})
    else()
        set(write ${CMAKE_COMMAND} -E copy ${src} ${WEB_SITE_DIR}/${name})
    endif()
    add_custom_command(OUTPUT ${WEB_SITE_DIR}/${name} COMMAND ${write} DEPENDS ${src} VERBATIM)
    list(APPEND WEB_SITE_FILES ${WEB_SITE_DIR}/${name})
endforeach()
set(WEB_BUNDLED)
foreach(src ${WEB_PAGE_MODULES})
    get_filename_component(name ${src} NAME)
    add_custom_command(OUTPUT ${WEB_PAGE_DIR}/${name}
        COMMAND ${CMAKE_COMMAND} -E copy ${src} ${WEB_PAGE_DIR}/${name} DEPENDS ${src} VERBATIM)
    list(APPEND WEB_BUNDLED ${WEB_PAGE_DIR}/${name})
endforeach()
add_custom_command(OUTPUT ${WEB_PAGE_DIR}/quillmarsh.js
    COMMAND ${CMAKE_COMMAND} -E copy ${WEB_PROGRAM_DIR}/quillmarsh.js ${WEB_PAGE_DIR}/quillmarsh.js
    DEPENDS quillmarsh VERBATIM)
add_custom_command(OUTPUT ${WEB_SITE_DIR}/quillmarsh.wasm
    COMMAND ${CMAKE_COMMAND} -E copy ${WEB_PROGRAM_DIR}/quillmarsh.wasm ${WEB_SITE_DIR}/quillmarsh.wasm
    DEPENDS quillmarsh VERBATIM)
list(APPEND WEB_BUNDLED ${WEB_PAGE_DIR}/quillmarsh.js ${WEB_PAGE_DIR}/kinds.mjs)
add_custom_command(OUTPUT ${WEB_SITE_DIR}/main.mjs
    COMMAND ${ESBUILD} ${WEB_PAGE_DIR}/main.mjs --bundle --format=esm --minify --log-level=warning
            --outfile=${WEB_SITE_DIR}/main.mjs
    DEPENDS ${WEB_BUNDLED} VERBATIM)
list(APPEND WEB_SITE_FILES ${WEB_SITE_DIR}/main.mjs ${WEB_SITE_DIR}/quillmarsh.wasm)

# The icons, drawn from the game's own board picture by tools/icons.cpp, and
# the page's table of the kinds of key wait (kinds.mjs, from game/key_waits.h)
# by tools/game_texts, both built for this machine (cmake/HostTools.cmake).
set(WEB_ICON_SIZES 192 512)
set(WEB_ICONS)
foreach(size ${WEB_ICON_SIZES})
    list(APPEND WEB_ICONS ${WEB_SITE_DIR}/icons/quillmarsh-${size}.png
                          ${WEB_SITE_DIR}/icons/quillmarsh-maskable-${size}.png)
endforeach()
# The page's own small icon sits beside it; icons/ holds the install icons.
add_custom_command(OUTPUT ${WEB_ICONS} ${WEB_SITE_DIR}/quillmarsh-32.png
    COMMAND ${WEB_HOST_TOOLS}/tools/icons ${WEB_SITE_DIR} 32
    COMMAND ${WEB_HOST_TOOLS}/tools/icons ${WEB_SITE_DIR}/icons ${WEB_ICON_SIZES}
    COMMAND ${WEB_HOST_TOOLS}/tools/icons --maskable ${WEB_SITE_DIR}/icons ${WEB_ICON_SIZES}
    DEPENDS host_tools ${WEB_HOST_TOOLS}/tools/icons VERBATIM)
list(APPEND WEB_SITE_FILES ${WEB_ICONS} ${WEB_SITE_DIR}/quillmarsh-32.png)
add_custom_command(OUTPUT ${WEB_PAGE_DIR}/kinds.mjs
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WEB_PAGE_DIR}
    COMMAND ${WEB_HOST_TOOLS}/tools/game_texts --page ${WEB_PAGE_DIR}/kinds.mjs
    DEPENDS host_tools ${WEB_HOST_TOOLS}/tools/game_texts VERBATIM)

# The service worker: the list of the site's files and a version made from
# their contents, so that a new build is a new worker with a new cache; made
# once the site holds only what this build writes, then minified.
set(WEB_SITE_NAMES)
foreach(file ${WEB_SITE_FILES})
    file(RELATIVE_PATH name ${WEB_SITE_DIR} ${file})
    list(APPEND WEB_SITE_NAMES ${name})
endforeach()
string(REPLACE ";" "," WEB_SITE_NAMES "${WEB_SITE_NAMES}")
add_custom_command(OUTPUT ${WEB_SITE_DIR}/sw.js
    COMMAND ${CMAKE_COMMAND} -DSITE=${WEB_SITE_DIR} -DKEEP=${WEB_SITE_NAMES}
            -P ${PROJECT_SOURCE_DIR}/platform/backends/web/prune_site.cmake
    COMMAND ${CMAKE_COMMAND} -DSITE=${WEB_SITE_DIR}
            -DTEMPLATE=${PROJECT_SOURCE_DIR}/web/sw.js.in
            -P ${PROJECT_SOURCE_DIR}/platform/backends/web/service_worker.cmake
    COMMAND ${ESBUILD} ${WEB_SITE_DIR}/sw.js --minify --log-level=warning --allow-overwrite
            --outfile=${WEB_SITE_DIR}/sw.js
    DEPENDS ${WEB_SITE_FILES} quillmarsh ${PROJECT_SOURCE_DIR}/web/sw.js.in
            ${PROJECT_SOURCE_DIR}/platform/backends/web/service_worker.cmake
            ${PROJECT_SOURCE_DIR}/platform/backends/web/prune_site.cmake
    VERBATIM)

# The compressed copies, last, of every file the site then has.
set(WEB_PRECOMPRESSED ${CMAKE_BINARY_DIR}/precompressed.stamp)
add_custom_command(OUTPUT ${WEB_PRECOMPRESSED}
    COMMAND ${CMAKE_COMMAND} -DSITE=${WEB_SITE_DIR} -DBROTLI=${BROTLI} -DGZIP=${GZIP}
            -P ${PROJECT_SOURCE_DIR}/platform/backends/web/precompress.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${WEB_PRECOMPRESSED}
    DEPENDS ${WEB_SITE_FILES} ${WEB_SITE_DIR}/sw.js quillmarsh
            ${PROJECT_SOURCE_DIR}/platform/backends/web/precompress.cmake
    VERBATIM)
add_custom_target(web_site ALL DEPENDS ${WEB_SITE_FILES} ${WEB_SITE_DIR}/sw.js ${WEB_PRECOMPRESSED})
