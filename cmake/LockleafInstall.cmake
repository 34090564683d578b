# What `cmake --install` puts under the prefix besides the executables and the
# template store (their own folders install those), and the Debian package that
# `cpack -G DEB` makes of the same tree.
set(LOCKLEAF_APP_ID example.corvane.Lockleaf)
set(LOCKLEAF_DATA_SOURCE ${CMAKE_SOURCE_DIR}/data)

if(LOCKLEAF_BUILD_GUI)
  install(FILES ${LOCKLEAF_DATA_SOURCE}/${LOCKLEAF_APP_ID}.desktop DESTINATION share/applications)
  install(FILES ${LOCKLEAF_DATA_SOURCE}/${LOCKLEAF_APP_ID}.metainfo.xml DESTINATION share/metainfo)
  install(FILES ${LOCKLEAF_DATA_SOURCE}/icons/lockleaf.svg DESTINATION share/icons/hicolor/scalable/apps)
  foreach(size 16 32 48 64 128 256)
    install(FILES ${LOCKLEAF_DATA_SOURCE}/icons/hicolor/${size}x${size}/lockleaf.png
            DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(FILES ${LOCKLEAF_DATA_SOURCE}/man/lockleaf.1 DESTINATION share/man/man1)
endif()
install(FILES ${LOCKLEAF_DATA_SOURCE}/man/lockleaf-cli.1 DESTINATION share/man/man1)

set(CPACK_PACKAGE_NAME lockleaf)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Corvane)
set(CPACK_PACKAGE_CONTACT "Corvane <lockleaf@corvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text editor that stores its documents encrypted")
set(CPACK_PACKAGE_DESCRIPTION
    "Lockleaf saves text and attached files as AES-encrypted XML message files under a\n"
    "message password, or for a friend's RSA public key. It comes with lockleaf-cli,\n"
    "a command-line front end on the same code.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The shared libraries are found by dpkg-shlibdeps; Qt's platform plugins are loaded at
# run time and so are named here, and so is libutf8proc2, which every name and password
# check of both programs needs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libutf8proc2")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${LOCKLEAF_URL_OFFICIAL}")
set(CPACK_STRIP_FILES ON)
include(CPack)
