# Run by cpack in the package's staging tree, before the package is made
# (CPACK_PRE_BUILD_SCRIPTS): the folders the package owns outside its prefix,
# which an install into a prefix must not make. /etc/velotra is the machine's
# settings folder (its store, Velotra.conf, is the administrator's to write):
# dpkg then knows it as the package's and removes it, once empty, with it.
file(MAKE_DIRECTORY "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/etc/velotra")
