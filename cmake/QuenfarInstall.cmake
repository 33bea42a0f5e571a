# Desktop integration: the launcher entry, the document type and the icon,
# where freedesktop.org desktops look for them.
set(QUENFAR_DESKTOP_DIR ${PROJECT_SOURCE_DIR}/resources/desktop)
install(FILES ${QUENFAR_DESKTOP_DIR}/org.quenfar.Quenfar.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QUENFAR_DESKTOP_DIR}/quenfar-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME quenfar.xml)
install(FILES ${QUENFAR_DESKTOP_DIR}/quenfar.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
