# Debian packages through CPack, one for each install component that exists:
#   runtime -> libvarn1       the shared library and the plug-in
#   dev     -> libvarn-dev    headers, CMake package, pkg-config file
#   tools   -> varn-tools     the programs, their manual pages, the examples
#   python  -> python3-varn   the Python package
# Build them from a tree configured with -DCMAKE_INSTALL_PREFIX=/usr (so the
# library directory is Debian's lib/<multiarch>):  cd BUILD && cpack
# Included last, after every install() of the project.

set(VARN_DEB_MAINTAINER "Varn packaging team <packaging@varn.example.org>")
set(VARN_DEB_VERSION ${PROJECT_VERSION})

# The packages of the components that exist in this build, in this order.
get_cmake_property(VARN_INSTALLED_COMPONENTS COMPONENTS)
set(VARN_DEB_COMPONENTS)
foreach(component runtime dev tools python)
  if(component IN_LIST VARN_INSTALLED_COMPONENTS)
    list(APPEND VARN_DEB_COMPONENTS ${component})
  endif()
endforeach()
list(REMOVE_ITEM VARN_INSTALLED_COMPONENTS ${VARN_DEB_COMPONENTS})
if(VARN_INSTALLED_COMPONENTS)
  message(WARNING "Install components without a Debian package: ${VARN_INSTALLED_COMPONENTS} "
    "(install with COMPONENT runtime, dev, tools or python)")
endif()

set(VARN_DEB_NAME_runtime libvarn${PROJECT_VERSION_MAJOR})
set(VARN_DEB_NAME_dev libvarn-dev)
set(VARN_DEB_NAME_tools varn-tools)
set(VARN_DEB_NAME_python python3-varn)

# Each package's copyright and changelog, as Debian places them.
# The changelog's newest entry carries the project's version.
set(VARN_DEB_CHANGELOG ${PROJECT_BINARY_DIR}/debian/changelog.gz)
configure_file(cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/debian/changelog
  OUTPUT_FILE ${VARN_DEB_CHANGELOG} RESULT_VARIABLE VARN_GZIP_RESULT)
if(NOT VARN_GZIP_RESULT EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${PROJECT_BINARY_DIR}/debian/changelog")
endif()
foreach(component IN LISTS VARN_DEB_COMPONENTS)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${VARN_DEB_CHANGELOG}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${VARN_DEB_NAME_${component}}
    COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${VARN_DEB_COMPONENTS})
set(CPACK_PACKAGE_NAME varn)
set(CPACK_PACKAGE_VERSION ${VARN_DEB_VERSION})
set(CPACK_PACKAGE_CONTACT "${VARN_DEB_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VARN_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A shlibs file for the shared library (the plug-ins have no soname: CPack notes them and goes on).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_SOURCE varn)
# Only the project's own components, not the test libraries.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/")
# Checks the tree's prefix and compresses manual pages in the staging tree.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/PreBuild.cmake)
# Leaves the library's package with its ldconfig trigger and no maintainer scripts.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/PostBuild.cmake)
set(CPACK_VARN_RUNTIME_PACKAGE ${VARN_DEB_NAME_runtime})
set(CPACK_VARN_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_VARN_LIBDIR "${CMAKE_INSTALL_LIBDIR}")

set(VARN_EXACT "(= ${VARN_DEB_VERSION})")
set(VARN_ABOUT "Varn reads the label of a map of a planetary body (its radii, latitude type,
longitude direction and domain, and ground range) and projects points through
a projection plug-in that it loads at run time.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${VARN_DEB_NAME_runtime})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "Varn host library for planetary map projections
${VARN_ABOUT}

This package holds the shared library (labels, errors, the projection base
class and the plug-in loader), the ellipsoidal polar stereographic
projection plug-in, and the CRS library (WKT, PROJ strings, PROJJSON and
EPSG or IAU identity of a label's map, through PROJ).")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${VARN_DEB_NAME_dev})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${VARN_DEB_NAME_runtime} ${VARN_EXACT}, qt6-base-dev")
# (The CRS library links PROJ privately: its headers need no PROJ headers.)
set(CPACK_DEBIAN_DEV_DESCRIPTION "Varn host library for planetary map projections (development files)
${VARN_ABOUT}

This package holds the headers, the CMake package (find_package(Varn), the
target Varn::varn) and the pkg-config file (varn) to build programs against
the library. The headers include those of Qt 6 Core.")

set(VARN_TOOLS_ABOUT "varnproj converts points between ground and projection coordinates through
the projection a label names, reports a label's coordinate range and mapping
group, and draws its graticule as an SVG picture.")
if(TARGET varnwarp)
  string(APPEND VARN_TOOLS_ABOUT "\nvarnwarp resamples a latitude-longitude raster onto a label's map as a\nGeoTIFF, with GDAL.")
endif()
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${VARN_DEB_NAME_tools})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION science)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${VARN_DEB_NAME_runtime} ${VARN_EXACT}")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "Command-line programs for Varn planetary map projections
${VARN_ABOUT}

${VARN_TOOLS_ABOUT}
Example labels for Mars, the Earth and the Moon are included.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${VARN_DEB_NAME_python})
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# The extension module is built for one minor version of the interpreter.
if(DEFINED Python3_VERSION_MINOR)
  math(EXPR VARN_PYTHON_NEXT_MINOR "${Python3_VERSION_MINOR} + 1")
  set(VARN_PYTHON_DEPENDS "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), \
python3 (<< ${Python3_VERSION_MAJOR}.${VARN_PYTHON_NEXT_MINOR})")
else()
  set(VARN_PYTHON_DEPENDS python3)
endif()
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
  "${VARN_DEB_NAME_runtime} ${VARN_EXACT}, ${VARN_PYTHON_DEPENDS}, python3-numpy")
# Byte-compiled on installation and cleaned on removal (py3compile, py3clean).
foreach(script postinst prerm)
  configure_file(cmake/debian/python-${script}.in ${PROJECT_BINARY_DIR}/debian/python/${script} @ONLY)
  list(APPEND CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/python/${script})
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Python 3 interface to Varn planetary map projections
${VARN_ABOUT}

This package holds the Python package varn: labels, projections made
through the plug-in loader, and conversions of NumPy arrays and Dask
collections of points.")

# A program that links the library finds it in the runtime package's staging
# tree, wherever cpack builds (cpack -B DIR): set at cpack time.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/debian/CPackProject.cmake)

include(CPack)
