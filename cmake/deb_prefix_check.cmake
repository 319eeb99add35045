# Run by cpack before it builds the Debian packages: packages of this project install into /usr,
# and a tree configured for another prefix (the default /usr/local of a plain build) would give
# packages with the real names and every file in the wrong place.
if(NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr")
    message(FATAL_ERROR
        "The Debian packages install into /usr, but this tree is configured for "
        "${CPACK_PACKAGING_INSTALL_PREFIX}: use `make package` (or configure with "
        "-DCMAKE_INSTALL_PREFIX=/usr). Installing elsewhere is `cmake --install BUILD --prefix DIR`.")
endif()
