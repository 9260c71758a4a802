# Debian packages through CPack: tavrix-notes (the client) and tavrix-notes-devserver (the stand-in server).
# Shared-library dependencies come from dpkg-shlibdeps; the QML modules and plugins the client loads at run
# time are not linked, so they are listed here, with those that Qt's own modules load (Qt Quick Dialogs' own
# file dialog imports Qt.labs.folderlistmodel); the runtime_packages test compares them with what loads.
set(CPACK_PACKAGE_NAME tavrix-notes)
set(CPACK_PACKAGE_VENDOR Pemvane)
set(CPACK_PACKAGE_CONTACT "Pemvane <packages@tavrix-notes.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop notes client with offline editing and live sync")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_HOMEPAGE_URL ${TAVRIX_HOMEPAGE_URL})
set(CPACK_COMPONENTS_ALL client server)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Stripped programs; their debug symbols go into -dbgsym packages (of a build with debug information).
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME tavrix-notes)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION editors)
set(CPACK_COMPONENT_CLIENT_DESCRIPTION
    "Desktop notes client\n Writes Markdown notes with colours, categories, images, voice recordings\n and reminders; works offline and sends changes when it can; shares an open\n note live with the user's other devices.")
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS
    "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-layouts, qml6-module-qtquick-templates, qml6-module-qtquick-window, qml6-module-qtquick-dialogs, qml6-module-qt-labs-folderlistmodel, qml6-module-qtquick-shapes, qml6-module-qtqml, qml6-module-qtqml-workerscript, qml6-module-qtqml-models, qml6-module-qt5compat-graphicaleffects, qml6-module-qt-labs-platform, qml6-module-qtcore, qml6-module-qtmultimedia, libqt6sql6-sqlite, libqt6svg6, libqt6printsupport6, libqt6widgets6, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, fonts-material-design-icons-iconfont")
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, fonts-noto-core, fonts-noto-cjk, qt6-translations-l10n, hunspell-en-us, hunspell-de-de, hunspell-es, hunspell-fr, hunspell-tr, hunspell-ar")
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME tavrix-notes-devserver)
set(CPACK_COMPONENT_SERVER_DESCRIPTION
    "Stand-in notes server for Tavrix Notes\n A small notes server (REST and a SignalR hub on one port, SQLite store)\n for trying the client and for tests.")
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "libqt6sql6-sqlite")
include(CPack)
