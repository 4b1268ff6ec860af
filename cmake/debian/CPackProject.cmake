# Read by cpack for each package generator, once `cpack -B DIR` has set
# CPACK_PACKAGE_DIRECTORY: dpkg-shlibdeps finds the host library, which the
# programs and the Python module link, in the runtime package's staging tree
# below the directory cpack builds in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/${CPACK_TOPLEVEL_TAG}/DEB/${CPACK_PACKAGE_FILE_NAME}/runtime/usr/${CPACK_VARN_LIBDIR}")
