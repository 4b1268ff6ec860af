# Run by cpack on the staging trees before it builds the packages: refuses a
# tree not configured for the /usr prefix (its library directory would not be
# Debian's), and compresses manual pages as Debian keeps them.
if(NOT CPACK_VARN_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "Debian packages need a build configured with -DCMAKE_INSTALL_PREFIX=/usr "
    "(this one has ${CPACK_VARN_PREFIX}, library directory ${CPACK_VARN_LIBDIR})")
endif()
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_DIRECTORY}/*.[1-9]")
list(FILTER pages INCLUDE REGEX "/share/man/([a-z_A-Z@.]+/)?man[1-9]/[^/]+$")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${page}")
  endif()
endforeach()
