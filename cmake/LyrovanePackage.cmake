# make deb: the installed tree as one Debian package, built by CPack from the
# build directory as it is (nothing is compiled again). Its dependencies are
# computed by dpkg-shlibdeps from what the programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lyrovane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Lyrovane developers")
set(CPACK_PACKAGE_CONTACT "The Lyrovane developers <lyrovane@users.noreply.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FM music suite for an emulated Sound Blaster")
# CPack puts the summary first and indents each line of this by one space.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Songs of up to six voices, played on an OPL2 FM chip emulated behind a
Sound Blaster card: a background player and its remote control (lyrovane),
a music-notation editor, the suite's title program and its setup utility,
tools that render songs to WAV, VGM and MIDI, import MIDI files and convert
scores to and from MusicXML, and the player control library for
applications (liblvlibx).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# liblvlibx.so.1 is in the package itself: a shlibs file (and the ldconfig
# trigger) lets dpkg-shlibdeps resolve the title program's use of it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
# The loader's cache learns of the library through dpkg's ldconfig trigger;
# the symbols file tells dpkg-shlibdeps of a program built against it which
# version of the package each call needs.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/docs/debian/triggers
                                       ${PROJECT_SOURCE_DIR}/docs/debian/symbols)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
