# Installation in components (runtime, dev, tools, python), the CMake package
# and the pkg-config file. Every library path is GNUInstallDirs' library
# directory: lib/<multiarch> for the /usr prefix on Debian, lib otherwise; the
# plug-ins go below it. Installed files find each other relative to
# themselves, so an installed tree works from wherever it is moved.
include(CMakePackageConfigHelpers)

install(TARGETS varn EXPORT VarnTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/varn COMPONENT dev)
install(FILES ${VARN_GENERATED_INCLUDE_DIR}/VarnVersion.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/varn COMPONENT dev)
# The CRS library (on PROJ) beside it, with its headers.
install(TARGETS varn_crs EXPORT VarnTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/varn COMPONENT dev)
install(TARGETS PolarStereographic
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/${VARN_PLUGIN_SUBDIR} COMPONENT runtime)
install(FILES examples/mars-north.map examples/mars-north.points
              examples/earth-south.map examples/earth-south.points
              examples/moon-south.map examples/moon-south.points
  DESTINATION ${CMAKE_INSTALL_DATADIR}/varn/examples COMPONENT tools)

# Installed files find each other relative to themselves, from any prefix.
# The build tree has the installed layout, so the same $ORIGIN paths serve
# there too: built with them, nothing is rewritten at install time, and CMake
# pads no build RUNPATH with a trailing ':' (an empty entry, which the loader
# reads as the working directory).
file(RELATIVE_PATH VARN_PLUGIN_TO_LIBDIR
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/${VARN_PLUGIN_SUBDIR}
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
set_target_properties(PolarStereographic PROPERTIES INSTALL_RPATH "$ORIGIN/${VARN_PLUGIN_TO_LIBDIR}"
  BUILD_WITH_INSTALL_RPATH ON)

# The CMake package: find_package(Varn) gives Varn::varn, Varn::varn_crs and Varn_PLUGIN_DIR.
set(VARN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Varn)
install(EXPORT VarnTargets NAMESPACE Varn:: DESTINATION ${VARN_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(cmake/VarnConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VarnConfig.cmake
  INSTALL_DESTINATION ${VARN_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VarnConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VarnConfig.cmake ${PROJECT_BINARY_DIR}/VarnConfigVersion.cmake
  DESTINATION ${VARN_CMAKE_DIR} COMPONENT dev)

# pkg-config: every path relative to the file's own directory (${pcfiledir}),
# so a moved prefix keeps working.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(VARN_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH VARN_PC_TO_PREFIX ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig
    ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" VARN_PC_TO_PREFIX "${VARN_PC_TO_PREFIX}")
  set(VARN_PC_PREFIX "\${pcfiledir}/${VARN_PC_TO_PREFIX}")
endif()
configure_file(cmake/varn.pc.in ${PROJECT_BINARY_DIR}/varn.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/varn.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT dev)

include(cmake/Packaging.cmake)
