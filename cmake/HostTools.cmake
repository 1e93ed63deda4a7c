# The web build's tools that run on this machine while it builds: the fonts'
# tables (tools/font_tables, cmake/Fonts.cmake), the icons (tools/icons) and
# the page's table of the kinds of key wait (tools/game_texts). They are
# built from the same source tree with the host's compiler, outside the
# cross build, into WEB_HOST_TOOLS/tools/.
include(ExternalProject)
set(WEB_HOST_TOOLS ${CMAKE_BINARY_DIR}/host-tools)
ExternalProject_Add(host_tools
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${WEB_HOST_TOOLS}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=cc -DCMAKE_CXX_COMPILER=c++
               -DQUILL_DESKTOP=OFF -DQUILL_TESTS=OFF -DQUILL_BENCH=OFF
    # Configured again first: a target added since the folder was made is
    # known to its build.
    BUILD_COMMAND ${CMAKE_COMMAND} ${WEB_HOST_TOOLS}
          COMMAND ${CMAKE_COMMAND} --build ${WEB_HOST_TOOLS} --target font_tables icons game_texts
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${WEB_HOST_TOOLS}/tools/font_tables ${WEB_HOST_TOOLS}/tools/icons
                     ${WEB_HOST_TOOLS}/tools/game_texts
    INSTALL_COMMAND ""
    STEP_TARGETS build)
