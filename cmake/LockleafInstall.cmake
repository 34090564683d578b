# What `cmake --install` puts under the prefix besides the executables and the
# template store (their own folders install those), and the Debian package that
# `cpack -G DEB` makes of the same tree.
set(LOCKLEAF_APP_ID example.corvane.Lockleaf)
set(LOCKLEAF_DATA_SOURCE ${CMAKE_SOURCE_DIR}/data)
set(LOCKLEAF_DOC_DIR share/doc/lockleaf)

# Debian policy wants manual pages and changelogs compressed with gzip -9n: no name
# and no time stamp in the header, so that the same source gives the same package.
find_program(LOCKLEAF_GZIP gzip REQUIRED)
set(LOCKLEAF_COMPRESSED_DIR ${CMAKE_BINARY_DIR}/compressed)
set(LOCKLEAF_COMPRESSED)
function(lockleaf_compress source name)
  set(target ${LOCKLEAF_COMPRESSED_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${target}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LOCKLEAF_COMPRESSED_DIR}
    COMMAND ${LOCKLEAF_GZIP} -9n -c ${source} > ${target}
    DEPENDS ${source}
    VERBATIM)
  set(LOCKLEAF_COMPRESSED ${LOCKLEAF_COMPRESSED} ${target} PARENT_SCOPE)
endfunction()

lockleaf_compress(${LOCKLEAF_DATA_SOURCE}/man/lockleaf-cli.1 lockleaf-cli.1)
lockleaf_compress(${LOCKLEAF_DATA_SOURCE}/debian/changelog changelog)
if(LOCKLEAF_BUILD_GUI)
  lockleaf_compress(${LOCKLEAF_DATA_SOURCE}/man/lockleaf.1 lockleaf.1)
endif()
add_custom_target(lockleaf_compressed_data ALL DEPENDS ${LOCKLEAF_COMPRESSED})
# Building only the programs before an install (as the README does) makes the pages too.
add_dependencies(lockleaf-cli lockleaf_compressed_data)
if(TARGET lockleaf)
  add_dependencies(lockleaf lockleaf_compressed_data)
endif()

# The first line of the changelog names the version; a release that forgets it would
# ship a package whose changelog ends one version early.
file(STRINGS ${LOCKLEAF_DATA_SOURCE}/debian/changelog LOCKLEAF_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT LOCKLEAF_CHANGELOG_TOP MATCHES "^lockleaf \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "data/debian/changelog does not begin with version ${PROJECT_VERSION}")
endif()

if(LOCKLEAF_BUILD_GUI)
  install(FILES ${LOCKLEAF_DATA_SOURCE}/${LOCKLEAF_APP_ID}.desktop DESTINATION share/applications)
  install(FILES ${LOCKLEAF_DATA_SOURCE}/${LOCKLEAF_APP_ID}.metainfo.xml DESTINATION share/metainfo)
  install(FILES ${LOCKLEAF_DATA_SOURCE}/icons/lockleaf.svg DESTINATION share/icons/hicolor/scalable/apps)
  foreach(size 16 32 48 64 128 256)
    install(FILES ${LOCKLEAF_DATA_SOURCE}/icons/hicolor/${size}x${size}/lockleaf.png
            DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(FILES ${LOCKLEAF_DATA_SOURCE}/mime/lockleaf.xml DESTINATION share/mime/packages)
  install(FILES ${LOCKLEAF_COMPRESSED_DIR}/lockleaf.1.gz DESTINATION share/man/man1)
endif()
install(FILES ${LOCKLEAF_COMPRESSED_DIR}/lockleaf-cli.1.gz DESTINATION share/man/man1)
install(FILES ${LOCKLEAF_DATA_SOURCE}/debian/copyright ${LOCKLEAF_COMPRESSED_DIR}/changelog.gz
        DESTINATION ${LOCKLEAF_DOC_DIR})

set(CPACK_PACKAGE_NAME lockleaf)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Corvane)
set(CPACK_PACKAGE_CONTACT "Corvane <lockleaf@corvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text editor that stores its documents encrypted")
# Debian shows each line as it stands and wants them no longer than 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Lockleaf saves text and attached files as AES-encrypted XML message files\n"
    "under a message password, or for a friend's RSA public key. It comes with\n"
    "lockleaf-cli, a command-line front end on the same code.")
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
# xdg-open and xdg-mime are how a desktop hands a message file to the editor.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${LOCKLEAF_URL_OFFICIAL}")
set(CPACK_STRIP_FILES ON)
include(CPack)
