# The desktop window's icon: tools/icons draws it from the board picture at
# build time, and embed.cmake compiles the PNG into the program.
set(WINDOW_ICON_SIZE 64)
set(window_icon_dir "${CMAKE_BINARY_DIR}/generated/window-icon")
set(window_icon_png "${window_icon_dir}/quillmarsh-${WINDOW_ICON_SIZE}.png")
set(WINDOW_ICON_SOURCE "${CMAKE_BINARY_DIR}/generated/window_icon_png.cpp")
add_custom_command(OUTPUT "${WINDOW_ICON_SOURCE}"
    COMMAND icons "${window_icon_dir}" ${WINDOW_ICON_SIZE}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${window_icon_png} -DOUTPUT=${WINDOW_ICON_SOURCE}
            -DSYMBOL=window_icon_png -DNAMESPACE=pc::sdl::data
            -P "${PROJECT_SOURCE_DIR}/cmake/embed.cmake"
    DEPENDS icons "${PROJECT_SOURCE_DIR}/cmake/embed.cmake"
    VERBATIM)
