# The Debian package: `cpack -G DEB` in the build folder (tools/package.sh does it all). The
# maintainer scripts do what Debian's packages of system services do: reload systemd, enable and
# (re)start the service on install and upgrade, stop and disable it on removal, and forget the
# daemon's state (its credential file included) only on purge.
set(KC_PACKAGE_NAME "kovra-connect")

set(kc_debian_out ${CMAKE_BINARY_DIR}/packaging/debian)
foreach(script postinst prerm postrm conffiles)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/${script}.in ${kc_debian_out}/${script} @ONLY)
endforeach()
file(CHMOD ${kc_debian_out}/postinst ${kc_debian_out}/prerm ${kc_debian_out}/postrm
    PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME ${KC_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Fendrel")
set(CPACK_PACKAGE_CONTACT "Kovra Connect developers <kovra-connect@fendrel.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps this machine reachable for VNC or SSH through the home router")
set(CPACK_PACKAGE_DESCRIPTION "Kovra Connect asks the home router to forward a public port to this machine's
screen-sharing or secure-shell port (NAT-PMP/PCP, else UPnP IGD), learns the public
address and keeps the Kovra account service told how to reach the machine.
This package holds the root daemon, its systemd unit, D-Bus and polkit files,
kovractl, the command-line client, and kovra-connect, the tray application.")
# The package puts files where the build's compiled-in paths say they are.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The libraries come from dpkg-shlibdeps; these are the services the daemon needs beside them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "dbus, systemd")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "polkitd, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${kc_debian_out}/postinst;${kc_debian_out}/prerm;${kc_debian_out}/postrm;${kc_debian_out}/conffiles")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
