# The Debian package, made by CPack from the install rules (scripts/package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dodevavovo)
set(CPACK_PACKAGE_VENDOR "DodevAvovo developers")
set(CPACK_PACKAGE_CONTACT "DodevAvovo developers <dodevavovo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "gematria toolbar in a web browser, with a command-line client")
set(CPACK_PACKAGE_DESCRIPTION "A web browser with a gematria toolbar: a cypher gives each \
letter a value and a text's value is the sum of its letters. The toolbar values words as \
they are typed and text selected in the page, archives words with a note, lists words of \
equal value, manages custom cyphers and uploads archived words to a chosen server. numyx \
does the same from the command line.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds the private window-system library where the build put it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/bin)
# The engine's helper process is loaded at run time, not linked.
# The upload server loads its SQL drivers as plugins, which shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6webenginecore6-bin, libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libqt6sql6-psql")
set(CPACK_STRIP_FILES ON)
include(CPack)
