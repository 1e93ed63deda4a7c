# The programs the test suites run, each with the Debian package that has it
# (tools/debian-packages.txt, group test), so that a missing one stops the
# configure step with the package to install.
set(QUILL_TOOL_PACKAGES
    Xvfb=xvfb openbox=openbox xdotool=xdotool xwd=x11-apps xwininfo=x11-utils xprop=x11-utils
    xwdtopnm=netpbm pamdepth=netpbm pngtopnm=netpbm pnmtopng=netpbm pamarith=netpbm
    pamsumm=netpbm pamscale=netpbm pulseaudio=pulseaudio pactl=pulseaudio-utils
    parecord=pulseaudio-utils cpack=cmake dpkg-deb=dpkg dpkg-shlibdeps=dpkg-dev
    desktop-file-validate=desktop-file-utils appstreamcli=appstream man=man-db apt-get=apt
    node=nodejs npm=npm emcmake=emscripten clang-format=clang-format
    redis-server=redis-server redis-cli=redis-tools)

# quill_require_tool(VAR NAME): VAR names the program NAME, or configuring stops.
function(quill_require_tool var name)
    find_program(${var} ${name})
    if(NOT ${var})
        set(package "")
        foreach(pair ${QUILL_TOOL_PACKAGES})
            if(pair MATCHES "^${name}=(.*)$")
                set(package ${CMAKE_MATCH_1})
            endif()
        endforeach()
        message(FATAL_ERROR "${name} not found: install the Debian package ${package} "
                            "(or configure with -DQUILL_TESTS=OFF)")
    endif()
endfunction()
