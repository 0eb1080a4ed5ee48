# The Debian package, built by scripts/package-linux.sh:
#   dist/halvora-backup-agent_<version>_amd64.deb
# Its dependencies (Qt 6, libcurl, OpenSSL, zlib, libdeflate runtime packages) are computed
# by dpkg-shlibdeps from the executable rather than typed here.
if(WIN32 OR NOT TARGET halvora-backup-agent)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME halvora-backup-agent)
set(CPACK_PACKAGE_VENDOR "Halvora Backup Agent")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Per-user backup agent with a Brazilian Portuguese interface")
set(CPACK_PACKAGE_DESCRIPTION
  "At set times it copies Word, Excel, PDF and other working files from ~/Documents and
~/Desktop into a time-stamped folder on a network share and/or a local folder, can replace
it by a ZIP archive and upload the result to Google Drive. It lives in the notification
area and starts itself at logon.")
# Installed under DESTDIR with the final prefix, so that the install step sees /usr, which the
# menu entry's Path= names (without it, the prefix would be CPack's staging folder).
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velkaris")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The status texts hold emoji; without a colour emoji font they show as empty boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-noto-color-emoji)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
