# Install rules of the browser extension: the native host beside numyx, the system-wide host
# manifests where Debian's Chromium and Firefox read them, and the extension itself where
# they take packaged extensions (one copy, linked from both, as Debian's webext packages do).
# The host links none of our shared libraries: the component library it loads finds its own.

install(TARGETS nativehost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${PROJECT_BINARY_DIR}/webext/chromium/org.dodevavovo.toolbar.json
        DESTINATION /etc/chromium/native-messaging-hosts)
install(FILES ${PROJECT_BINARY_DIR}/webext/firefox/org.dodevavovo.toolbar.json
        DESTINATION /usr/lib/mozilla/native-messaging-hosts)

set(dv_webext_dir ${CMAKE_INSTALL_DATADIR}/webext/dodevavovo)
install(DIRECTORY webext/ DESTINATION ${dv_webext_dir})
set(dv_firefox_extensions /usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384})
install(CODE "
    foreach(link \"/usr/share/chromium/extensions/dodevavovo\"
                 \"${dv_firefox_extensions}/toolbar@dodevavovo.org\")
        get_filename_component(folder \"\$ENV{DESTDIR}\${link}\" DIRECTORY)
        file(MAKE_DIRECTORY \"\${folder}\")
        file(CREATE_LINK \"${CMAKE_INSTALL_PREFIX}/${dv_webext_dir}\" \"\$ENV{DESTDIR}\${link}\"
             SYMBOLIC)
        message(STATUS \"Installing: \$ENV{DESTDIR}\${link}\")
    endforeach()")

# The Chromium host manifest is the package's only file in /etc: dpkg keeps a user's edit.
file(WRITE ${PROJECT_BINARY_DIR}/webext/conffiles
     "/etc/chromium/native-messaging-hosts/org.dodevavovo.toolbar.json\n")
list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/webext/conffiles)
