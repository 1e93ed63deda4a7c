# Font data from Debian packages, compiled into the program:
#   console-setup-linux: Lat15-VGA8.psf.gz (8 x 8), Lat15-VGA16.psf.gz (8 x 16)
#   hershey-fonts-data:  rowmant.jhf (triplex), rowmans.jhf (small)
# They are read on the build machine, also when cross-compiling (the web build).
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

set(FONT_SOURCES)
function(embed_font symbol input gunzip)
    set(out "${CMAKE_BINARY_DIR}/generated/${symbol}.cpp")
    add_custom_command(OUTPUT "${out}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated"
        COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${out} -DSYMBOL=${symbol}
                -DGUNZIP=${gunzip} -P "${PROJECT_SOURCE_DIR}/cmake/embed.cmake"
        DEPENDS "${input}" "${PROJECT_SOURCE_DIR}/cmake/embed.cmake"
        VERBATIM)
    set(FONT_SOURCES ${FONT_SOURCES} "${out}" PARENT_SCOPE)
endfunction()
embed_font(vga8_psf "${FONT_VGA8}" ON)
embed_font(vga16_psf "${FONT_VGA16}" ON)
embed_font(triplex_jhf "${FONT_TRIPLEX}" OFF)
embed_font(small_jhf "${FONT_SMALL}" OFF)
# The sources are generated here, at the top level; pc_core (platform/) waits
# for this target so that their rules run before it compiles them.
add_custom_target(pc_font_data DEPENDS ${FONT_SOURCES})
