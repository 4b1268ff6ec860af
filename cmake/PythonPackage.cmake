# Finds what the Python package needs: Debian's /usr/bin/python3 (not whatever
# python3 comes first on PATH), its development files, pybind11 and NumPy.
# Sets VARN_PYTHON_AVAILABLE and, when found, VARN_PYTHON_INSTALL_DIR.
#
# Sanitizer builds leave the package out by default: the interpreter does not
# load an instrumented module without the sanitizer's runtime preloaded.

if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The interpreter the Python package is built for")
endif()
find_package(Python3 QUIET COMPONENTS Interpreter Development.Module)
set(VARN_PYTHON_AVAILABLE OFF)
if(Python3_FOUND)
  set(PYTHON_EXECUTABLE ${Python3_EXECUTABLE} CACHE FILEPATH "" FORCE)
  find_package(pybind11 2.6 CONFIG QUIET)
  execute_process(COMMAND ${Python3_EXECUTABLE} -c "import numpy"
    RESULT_VARIABLE VARN_NUMPY_MISSING OUTPUT_QUIET ERROR_QUIET)
  if(pybind11_FOUND AND NOT VARN_NUMPY_MISSING)
    set(VARN_PYTHON_AVAILABLE ON)
  endif()
endif()

set(VARN_PYTHON_DEFAULT ${VARN_PYTHON_AVAILABLE})
# VARN_ALL_FLAGS: the compile and link flags of this build type (top level).
if("${CMAKE_CXX_FLAGS} ${VARN_ALL_FLAGS}" MATCHES "-fsanitize=")
  set(VARN_PYTHON_DEFAULT OFF)
endif()
option(VARN_BUILD_PYTHON "Build the Python package (pybind11, NumPy)" ${VARN_PYTHON_DEFAULT})

if(VARN_BUILD_PYTHON)
  if(NOT VARN_PYTHON_AVAILABLE)
    message(FATAL_ERROR "VARN_BUILD_PYTHON needs ${Python3_EXECUTABLE} with its development files, "
                        "pybind11 and NumPy (Debian: python3-dev pybind11-dev python3-numpy)")
  endif()
  # Debian's layout: /usr/lib/python3/dist-packages for the /usr prefix.
  set(VARN_PYTHON_INSTALL_DIR "lib/python3/dist-packages" CACHE STRING
      "Where the package `varn` is installed, relative to the prefix")
  message(STATUS "Python package for ${Python3_EXECUTABLE} (${Python3_VERSION}), pybind11 ${pybind11_VERSION}")
else()
  message(STATUS "Python package not built")
endif()
