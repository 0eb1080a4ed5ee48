# What `cmake --install` (and the Debian package) lays out, under the chosen prefix:
#   bin/halvora-backup-agent
#   share/applications/halvora-backup-agent.desktop    menu entry
#   share/icons/hicolor/<N>x<N>/apps/...png, scalable/apps/...svg
#   share/halvora-backup-agent/icon.ico                the tray's icon; the menu entry's Path=
#   share/doc/halvora-backup-agent/README.md, LICENSE
# The tray reads icon.ico from the working folder, so the menu entry (and the autostart
# entry the agent writes, see src/platform/autostart_posix.cpp) start it in that folder.
if(WIN32 OR NOT TARGET halvora-backup-agent)
  return()
endif()
include(GNUInstallDirs)

set(HALVORA_PASTA_DADOS ${CMAKE_INSTALL_DATADIR}/halvora-backup-agent)

install(TARGETS halvora-backup-agent RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${HALVORA_ICON_ICO} DESTINATION ${HALVORA_PASTA_DADOS})
foreach(tamanho IN LISTS HALVORA_ICON_SIZES)
  install(FILES ${HALVORA_ICON_DIR}/${tamanho}x${tamanho}/halvora-backup-agent.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${tamanho}x${tamanho}/apps)
endforeach()
install(FILES ${HALVORA_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/halvora-backup-agent)

# Path= must name the folder where icon.ico ends up, which is known only at install time
# (`--prefix`, or /usr inside the package), so the entry is written then.
install(CODE "
  set(HALVORA_PASTA_ICONE \"\${CMAKE_INSTALL_PREFIX}/${HALVORA_PASTA_DADOS}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/assets/halvora-backup-agent.desktop.in\"
    \"${PROJECT_BINARY_DIR}/menu/halvora-backup-agent.desktop\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\" TYPE FILE
    FILES \"${PROJECT_BINARY_DIR}/menu/halvora-backup-agent.desktop\")
")
