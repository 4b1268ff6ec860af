# Installation, the CMake package, the pkg-config file and the Debian package.
include(CMakePackageConfigHelpers)

install(TARGETS varn EXPORT VarnTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/varn)
install(TARGETS PolarStereographic
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/${VARN_PLUGIN_SUBDIR})
install(TARGETS varnproj RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES examples/mars-north.map examples/mars-north.points
              examples/earth-south.map examples/earth-south.points
              examples/moon-south.map examples/moon-south.points
  DESTINATION ${CMAKE_INSTALL_DATADIR}/varn/examples)

# Installed files find each other relative to themselves, from any prefix.
# The build tree has the installed layout, so the same $ORIGIN paths serve
# there too: built with them, nothing is rewritten at install time, and CMake
# pads no build RUNPATH with a trailing ':' (an empty entry, which the loader
# reads as the working directory).
set_target_properties(varnproj PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}"
  BUILD_WITH_INSTALL_RPATH ON)
set_target_properties(PolarStereographic PROPERTIES INSTALL_RPATH "$ORIGIN/../.."
  BUILD_WITH_INSTALL_RPATH ON)

install(EXPORT VarnTargets NAMESPACE Varn:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Varn)
configure_package_config_file(cmake/VarnConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VarnConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Varn)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VarnConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VarnConfig.cmake ${PROJECT_BINARY_DIR}/VarnConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Varn)

# pkg-config: the prefix is fixed when the file is written at install time.
install(CODE "
  set(CMAKE_INSTALL_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(VARN_PLUGIN_SUBDIR \"${VARN_PLUGIN_SUBDIR}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/varn.pc.in\"
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/varn.pc\" @ONLY)
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Varn developers <varn@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Polar stereographic projection plug-in, its host library and the varnproj tool")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6core6 (>= 6.4), libstdc++6, libc6")
if(VARN_WITH_SIMD)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libsleef3")
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Only the runtime and development files of the project, not the test libraries.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)
