# Install rules of the browser extension: the native host beside numyx, the system-wide host
# manifests where Debian's Chromium and Firefox read them, and the extension itself where
# they take packaged extensions (one copy, linked from both, as Debian's webext packages do).
# The host links none of our shared libraries: the component library it loads finds its own.

install(TARGETS nativehost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manifests and links name the tree by the prefix the install is given (cmake --install
# --prefix), which may differ from the one configured.
function(dv_installed_path var dir)
    if(IS_ABSOLUTE "${dir}")
        set(${var} "${dir}" PARENT_SCOPE)
    else()
        set(${var} "\${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
    endif()
endfunction()

# The host manifests, written by the built host itself so the names and ids have one source.
dv_installed_path(dv_host_at_install ${CMAKE_INSTALL_BINDIR})
install(CODE "
    foreach(pair \"chromium;/etc/chromium/native-messaging-hosts\"
                 \"firefox;/usr/lib/mozilla/native-messaging-hosts\")
        list(GET pair 0 browser)
        list(GET pair 1 folder)
        file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${folder}\")
        set(manifest \"\$ENV{DESTDIR}\${folder}/org.dodevavovo.toolbar.json\")
        message(STATUS \"Installing: \${manifest}\")
        execute_process(
            COMMAND \"${CMAKE_COMMAND}\" -E env ASAN_OPTIONS=detect_leaks=0
                    \"$<TARGET_FILE:nativehost>\" --manifest \${browser}
                    \"${dv_host_at_install}/dodevavovo-native-host\"
            OUTPUT_FILE \"\${manifest}\"
            COMMAND_ERROR_IS_FATAL ANY)
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${manifest}\")
    endforeach()")

set(dv_webext_dir ${CMAKE_INSTALL_DATADIR}/webext/dodevavovo)
install(DIRECTORY webext/ DESTINATION ${dv_webext_dir})
dv_installed_path(dv_webext_at_install ${dv_webext_dir})
set(dv_firefox_extensions /usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384})
install(CODE "
    foreach(link \"/usr/share/chromium/extensions/dodevavovo\"
                 \"${dv_firefox_extensions}/toolbar@dodevavovo.org\")
        get_filename_component(folder \"\$ENV{DESTDIR}\${link}\" DIRECTORY)
        file(MAKE_DIRECTORY \"\${folder}\")
        file(CREATE_LINK \"${dv_webext_at_install}\" \"\$ENV{DESTDIR}\${link}\" SYMBOLIC)
        message(STATUS \"Installing: \$ENV{DESTDIR}\${link}\")
    endforeach()")

# The Chromium host manifest is the package's only file in /etc: dpkg keeps a user's edit.
file(WRITE ${PROJECT_BINARY_DIR}/webext/conffiles
     "/etc/chromium/native-messaging-hosts/org.dodevavovo.toolbar.json\n")
list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/webext/conffiles)
