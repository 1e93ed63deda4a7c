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
    redis-server=redis-server redis-cli=redis-tools prlimit=util-linux
    nginx=nginx openssl=openssl)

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

# quill_node_test(NAME FILE [TIMEOUT SECONDS] [LABELS ...] [FIXTURES ...]
#                 [ENVIRONMENT VAR=VALUE ...] [NODE_FLAGS ...]): the node:test
# file FILE of this folder, run from it by node's test runner (timeout 60 s
# unless told, FIXTURES the CTest fixtures it needs).
function(quill_node_test name file)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "TIMEOUT" "LABELS;FIXTURES;ENVIRONMENT;NODE_FLAGS")
    quill_require_tool(NODE node)
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 60)
    endif()
    add_test(NAME ${name}
        COMMAND ${NODE} ${arg_NODE_FLAGS} --test --test-reporter=spec ${file}
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT} LABELS "${arg_LABELS}")
    if(arg_FIXTURES)
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${arg_FIXTURES}")
    endif()
    if(arg_ENVIRONMENT)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
endfunction()
