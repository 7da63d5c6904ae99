# What `cmake --install` gives besides the targets: the man page, the pkg-config file and
# the CMake package of the host library (find_package(prjTavorin) -> prjTavorin::tavorinhost).
include(CMakePackageConfigHelpers)

install(FILES ${CMAKE_SOURCE_DIR}/docs/tavorin.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The .pc file finds its prefix from where it lies, so an installation moved to another
# prefix (or made with cmake --install --prefix) still points at itself.
set(TAVORIN_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH TAVORIN_PC_TO_PREFIX /${TAVORIN_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" TAVORIN_PC_TO_PREFIX "${TAVORIN_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/prjTavorin.pc.in ${CMAKE_BINARY_DIR}/prjTavorin.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/prjTavorin.pc DESTINATION ${TAVORIN_PKGCONFIG_DIR})

set(TAVORIN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/prjTavorin)
install(EXPORT prjTavorinTargets NAMESPACE prjTavorin:: DESTINATION ${TAVORIN_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/prjTavorinConfig.cmake.in
  ${CMAKE_BINARY_DIR}/prjTavorinConfig.cmake INSTALL_DESTINATION ${TAVORIN_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/prjTavorinConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/prjTavorinConfig.cmake
              ${CMAKE_BINARY_DIR}/prjTavorinConfigVersion.cmake
        DESTINATION ${TAVORIN_CMAKE_DIR})
