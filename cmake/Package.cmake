# The Debian package of the desktop game: cpack -G DEB in the build folder.
# Its dependencies come from the binary (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmarsh)
set(CPACK_PACKAGE_VERSION ${QUILL_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillmarsh Race developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hot-seat board game for two to four players")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quillmarsh Race developers" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUILL_SITE_URL}")
# CPack puts the summary above it as the first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Two to four players share one keyboard and race their pieces along a\n"
    "winding track over a river landscape: roll the die, take the short-cuts,\n"
    "draw the cards, and be the first past cell 40. Full-screen or in a\n"
    "window, with evenly scaled VGA pictures and PC-speaker tones.")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
include(CPack)
