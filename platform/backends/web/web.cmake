# The web build: the game and the services compiled to WebAssembly with the
# page's own glue (web/). Puts index.html, its scripts and style, and
# quillmarsh.js / quillmarsh.wasm in the build folder.
#
#   NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B build-web
#   cmake --build build-web

file(GLOB WEB_BACKEND_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/backends/web/*.cpp)
add_executable(quillmarsh ${PROJECT_SOURCE_DIR}/game/entry.cpp ${WEB_BACKEND_SOURCES})
target_link_libraries(quillmarsh PRIVATE quill_game pc_core)
set_target_properties(quillmarsh PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
    # Debian's emscripten finds its JavaScript modules there; a node not
    # installed by Debian does not look there by itself.
    RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")
target_link_options(quillmarsh PRIVATE
    -sENVIRONMENT=web
    # getch and delay block: the program sleeps on the page's promises.
    -sASYNCIFY
    # An ES module the page imports; the page calls main itself (as an async
    # call, so that exit from a resumed wait ends in its promise).
    -sMODULARIZE -sEXPORT_ES6 -sEXPORT_NAME=createQuillmarsh
    -sINVOKE_RUN=0
    -sEXPORTED_FUNCTIONS=_main
    -sEXPORTED_RUNTIME_METHODS=ccall)

# The page: copied next to the program whenever one of its files changes.
file(GLOB WEB_PAGE_FILES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/web/*.html ${PROJECT_SOURCE_DIR}/web/*.css ${PROJECT_SOURCE_DIR}/web/*.mjs)
set(WEB_PAGE_COPIES)
foreach(src ${WEB_PAGE_FILES})
    get_filename_component(name ${src} NAME)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${name}
        COMMAND ${CMAKE_COMMAND} -E copy ${src} ${CMAKE_BINARY_DIR}/${name}
        DEPENDS ${src} VERBATIM)
    list(APPEND WEB_PAGE_COPIES ${CMAKE_BINARY_DIR}/${name})
endforeach()
add_custom_target(web_page ALL DEPENDS ${WEB_PAGE_COPIES})
add_dependencies(quillmarsh web_page)
