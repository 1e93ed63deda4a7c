# Installing the desktop game the Debian way (cmake --install): the program,
# its desktop entry, hicolor icons drawn by tools/icons from the board
# picture at build time, AppStream metainfo, a man page in section 6, and
# the README with the fonts' acknowledgement; then a .deb through CPack
# (cmake/Package.cmake).
include(GNUInstallDirs)

set(QUILL_VERSION 1.0.0)
# The AppStream component id (reverse DNS), also the desktop entry's name.
set(QUILL_APP_ID "org.example.quillmarsh" CACHE STRING "AppStream id of the desktop game")
# Where the project is published: the metainfo's homepage, and its
# screenshots at docs/*.png under it, as in the repository.
set(QUILL_SITE_URL "https://quillmarsh.example.org" CACHE STRING
    "https address where the project and its docs/*.png screenshots are published")
set(QUILL_ICON_SIZES 16 22 24 32 48 64 128 256)

set(dist "${PROJECT_SOURCE_DIR}/dist")
set(staged "${CMAKE_BINARY_DIR}/dist")

configure_file("${dist}/quillmarsh.desktop.in" "${staged}/${QUILL_APP_ID}.desktop" @ONLY)
configure_file("${dist}/quillmarsh.metainfo.xml.in" "${staged}/${QUILL_APP_ID}.metainfo.xml"
               @ONLY)

# Icons and the compressed man page are made with the program (target all).
set(icon_files)
foreach(size ${QUILL_ICON_SIZES})
    list(APPEND icon_files "${staged}/icons/quillmarsh-${size}.png")
endforeach()
add_custom_command(OUTPUT ${icon_files}
    COMMAND icons "${staged}/icons" ${QUILL_ICON_SIZES}
    DEPENDS icons
    VERBATIM)
add_custom_command(OUTPUT "${staged}/quillmarsh.6.gz"
    COMMAND gzip -9 -n -c "${dist}/quillmarsh.6" > "${staged}/quillmarsh.6.gz"
    DEPENDS "${dist}/quillmarsh.6")
add_custom_target(quill_install_data ALL DEPENDS ${icon_files} "${staged}/quillmarsh.6.gz")

install(TARGETS quillmarsh RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${staged}/${QUILL_APP_ID}.desktop"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${staged}/${QUILL_APP_ID}.metainfo.xml"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size ${QUILL_ICON_SIZES})
    install(FILES "${staged}/icons/quillmarsh-${size}.png"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME quillmarsh.png)
endforeach()
install(FILES "${staged}/quillmarsh.6.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${dist}/NOTICE"
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(${PROJECT_SOURCE_DIR}/cmake/Package.cmake)
