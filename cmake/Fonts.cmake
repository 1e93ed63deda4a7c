# Font data from Debian packages, compiled into the program:
#   console-setup-linux: Lat15-VGA8.psf.gz (8 x 8), Lat15-VGA16.psf.gz (8 x 16)
#   hershey-fonts-data:  rowmant.jhf (triplex), rowmans.jhf (small)
# They are parsed on the build machine, also when cross-compiling (the web
# build): tools/font_tables, built with the host's compiler, parses them and
# writes them as tables (platform/fonts/builtin.h) that pc_core compiles, so
# no program carries a parser. The parsers themselves (pc_font_parsers) are
# the tool's, the tests' and the fuzzers'.
find_file(FONT_VGA8 Lat15-VGA8.psf.gz PATHS /usr/share/consolefonts NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_file(FONT_VGA16 Lat15-VGA16.psf.gz PATHS /usr/share/consolefonts NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_file(FONT_TRIPLEX rowmant.jhf PATHS /usr/share/hershey-fonts NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_file(FONT_SMALL rowmans.jhf PATHS /usr/share/hershey-fonts NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
foreach(f FONT_VGA8 FONT_VGA16)
    if(NOT ${f})
        message(FATAL_ERROR "${f}: install the Debian package console-setup-linux")
    endif()
endforeach()
foreach(f FONT_TRIPLEX FONT_SMALL)
    if(NOT ${f})
        message(FATAL_ERROR "${f}: install the Debian package hershey-fonts-data")
    endif()
endforeach()

# The PSF fonts decompressed, for the tool and the fonts' tests.
set(FONT_DIR ${CMAKE_BINARY_DIR}/generated/fonts)
set(FONT_VGA8_PSF ${FONT_DIR}/Lat15-VGA8.psf)
set(FONT_VGA16_PSF ${FONT_DIR}/Lat15-VGA16.psf)

if(EMSCRIPTEN)
    set(font_tables ${WEB_HOST_TOOLS}/tools/font_tables) # cmake/HostTools.cmake
    set(font_tables_depends host_tools ${font_tables})
else()
    add_library(pc_font_parsers STATIC ${PROJECT_SOURCE_DIR}/platform/fonts/psf.cpp
                                       ${PROJECT_SOURCE_DIR}/platform/fonts/jhf.cpp)
    target_include_directories(pc_font_parsers PUBLIC ${PROJECT_SOURCE_DIR})
    add_executable(font_tables ${PROJECT_SOURCE_DIR}/tools/font_tables.cpp)
    target_link_libraries(font_tables PRIVATE pc_font_parsers)
    set_target_properties(font_tables PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
    set(font_tables font_tables)
    set(font_tables_depends font_tables)
endif()

set(FONT_SOURCES ${CMAKE_BINARY_DIR}/generated/font_tables.cpp)
add_custom_command(OUTPUT ${FONT_SOURCES} ${FONT_VGA8_PSF} ${FONT_VGA16_PSF}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${FONT_DIR}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${FONT_VGA8} -DOUTPUT=${FONT_VGA8_PSF}
            -P ${PROJECT_SOURCE_DIR}/cmake/gunzip.cmake
    COMMAND ${CMAKE_COMMAND} -DINPUT=${FONT_VGA16} -DOUTPUT=${FONT_VGA16_PSF}
            -P ${PROJECT_SOURCE_DIR}/cmake/gunzip.cmake
    COMMAND ${font_tables} ${FONT_SOURCES} ${FONT_VGA8_PSF} ${FONT_VGA16_PSF} ${FONT_TRIPLEX}
            ${FONT_SMALL}
    DEPENDS ${font_tables_depends} ${FONT_VGA8} ${FONT_VGA16} ${FONT_TRIPLEX} ${FONT_SMALL}
            ${PROJECT_SOURCE_DIR}/cmake/gunzip.cmake
    VERBATIM)
# The sources are generated here, at the top level; pc_core (platform/) waits
# for this target so that their rules run before it compiles them.
add_custom_target(pc_font_data DEPENDS ${FONT_SOURCES})
