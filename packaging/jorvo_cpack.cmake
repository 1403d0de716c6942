# The two Debian packages, one per install component. Their library dependencies are read from
# the binaries by dpkg-shlibdeps; what the programs start at run time is named here.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "jorvo-go")
set(CPACK_PACKAGE_VENDOR "Jorvo Go developers")
set(CPACK_PACKAGE_CONTACT "Jorvo Go developers <packages@jorvo.org>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client server)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/jorvo/jorvo-go")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME "jorvo-go")
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION "games")
# GNU Go plays and judges until a network is downloaded; the mixer and libcurl (both opened at
# run time, so not found by dpkg-shlibdeps) play the sounds and make the transfers; the fonts
# carry the Japanese texts, and the toolkit translations its own dialogs.
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "gnugo, libsdl2-mixer-2.0-0, libcurl4")
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_COMPONENT_CLIENT_DESCRIPTION
    "Go board game client with online play, AI robots and game review\n"
    "A desktop client for the board game Go on the 19x19 board: play people on a\n"
    "game server with byoyomi or Fischer clocks, play AI robots, watch games, keep\n"
    "SGF records and review them with engine evaluation. It comes with its engine,\n"
    "which computes a public KataGo network (downloaded on first use) or falls back\n"
    "to GNU Go.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME "jorvo-server")
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser, gnugo")
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS "postgresql, redis-server")
set(CPACK_COMPONENT_SERVER_DESCRIPTION
    "Game server for the Jorvo Go client\n"
    "Accounts, presence, offers, relayed games with server-side clocks, records,\n"
    "spectating, robots, tournaments and a referee engine, over HTTP and WebSocket.\n"
    "SQLite by default; several processes can share PostgreSQL and Redis. Runs as\n"
    "the systemd service jorvo-server with Prometheus metrics on /metrics.")
set(server_control "${CMAKE_CURRENT_BINARY_DIR}/server-control")
file(MAKE_DIRECTORY "${server_control}")
file(COPY "${CMAKE_CURRENT_SOURCE_DIR}/server-postinst" DESTINATION "${server_control}")
file(RENAME "${server_control}/server-postinst" "${server_control}/postinst")
file(COPY "${CMAKE_CURRENT_SOURCE_DIR}/server-postrm" DESTINATION "${server_control}")
file(RENAME "${server_control}/server-postrm" "${server_control}/postrm")
file(WRITE "${server_control}/conffiles"
     "${CMAKE_INSTALL_FULL_SYSCONFDIR}/jorvo-server/jorvo-server.conf\n")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    "${server_control}/postinst;${server_control}/postrm;${server_control}/conffiles")

include(CPack)
