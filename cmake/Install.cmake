# Install rules: the programs on the PATH, the component library and the window system in a
# private folder found through the run path, the launcher, its icons, the AppStream
# metadata, the manual pages and the ready-made cyphers.

# The installed programs find the private folder relative to their own.
set(dv_program_rpath "$ORIGIN/${DV_LIBDIR_FROM_BINDIR}")
set(dv_programs numyx regsvr)
if(TARGET dodevavovo)
    list(APPEND dv_programs dodevavovo)
endif()
set_target_properties(${dv_programs} PROPERTIES INSTALL_RPATH "${dv_program_rpath}")
# The component library finds the window system beside itself.
set_target_properties(ombrel dv_window PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS ${dv_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ombrel dv_window LIBRARY DESTINATION ${DV_INSTALL_PRIVATE_LIBDIR} NAMELINK_SKIP)

set(dv_app_id org.dodevavovo.DodevAvovo)
install(FILES data/desktop/${dv_app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/desktop/${dv_app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/icons/dodevavovo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 128)
    install(FILES data/icons/dodevavovo-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME dodevavovo.png)
endforeach()

# Manual pages, compressed as Debian wants them (-n: the same bytes on every build).
find_program(DV_GZIP gzip REQUIRED)
set(dv_man_pages)
foreach(page dodevavovo.1 numyx.1)
    set(out ${PROJECT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
        COMMAND ${DV_GZIP} -9nc ${PROJECT_SOURCE_DIR}/data/man/${page} > ${out}
        DEPENDS ${PROJECT_SOURCE_DIR}/data/man/${page}
        VERBATIM)
    list(APPEND dv_man_pages ${out})
endforeach()
add_custom_target(dv_man ALL DEPENDS ${dv_man_pages})
install(FILES ${dv_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(DIRECTORY data/cyphers/ DESTINATION ${CMAKE_INSTALL_DATADIR}/dodevavovo/cyphers)
