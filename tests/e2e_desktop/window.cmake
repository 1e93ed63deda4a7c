# The desktop window's scenarios (window_e2e.py) and the Debian package test
# (package_test.py), included from this folder's CMakeLists.txt.
foreach(tool xwininfo xprop pamarith pamsumm pamscale cpack dpkg-deb dpkg-shlibdeps
             desktop-file-validate appstreamcli man apt-get)
    quill_require_tool(QUILL_${tool} ${tool})
endforeach()

foreach(scenario window_fits sharp_scale farewell_on_terminal)
    add_test(NAME e2e_desktop.${scenario}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/window_e2e.py ${scenario}
                     $<TARGET_FILE:quillmarsh> $<TARGET_FILE:headless_screen>
                     $<TARGET_FILE:icons>)
    set_tests_properties(e2e_desktop.${scenario} PROPERTIES LABELS e2e_desktop TIMEOUT 120)
endforeach()

add_test(NAME e2e_desktop.package
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/package_test.py
                 ${CMAKE_BINARY_DIR} $<TARGET_FILE:headless_screen>)
set_tests_properties(e2e_desktop.package PROPERTIES LABELS e2e_desktop TIMEOUT 180)

# The layout's arithmetic, in the backend's unit tests.
target_sources(test_e2e_desktop PRIVATE scale_test.cpp ${sdl_dir}/scale.cpp)
