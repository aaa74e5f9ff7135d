# `make package`: a Debian package of what `install` puts in place. The libraries the programs
# link are found by dpkg-shlibdeps; what they only load at run time is named here: GStreamer's
# playbin and MP3 decoder, Qt's window-system plug-ins and its Russian texts (the program's own
# English translation is built into it).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mp3skelno)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "MP3 Skelno")
set(CPACK_PACKAGE_CONTACT "MP3 Skelno developers <dev@mp3skelno.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MP3 collection browser and player (Russian or English interface)")
set(CPACK_PACKAGE_DESCRIPTION
    "MP3 Skelno finds every MP3 file below a folder, reads each file's ID3v1 tag and shows the \
collection as a tree by album and by performer. Selecting a track shows its tag fields, path and \
playing time, and plays it. Also mp3skelno-info, the same reports without a display.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, qt6-qpa-plugins, qt6-translations-l10n, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-alsa | gstreamer1.0-pulseaudio")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://mp3skelno.org/")

include(CPack)
