# make install and make package: where each file goes (GNUInstallDirs), the manual pages
# made from the programs' --help, and the Debian package (CPack).

# Where the project is published; the package, the AppStream metadata and its screenshot
# link to it.
set(KESTA_HOMEPAGE "https://kestaservice.example.org" CACHE STRING "Project home page")
set(KESTA_MAINTAINER "KestaService maintainers <maintainers@kestaservice.example.org>"
  CACHE STRING "Package maintainer, as Debian writes it")
# The release this version is; the Debian changelog and the AppStream release take it.
set(KESTA_RELEASE_DATE 2026-12-12)
set(KESTA_APPSTREAM_ID org.example.kestaservice)

set(KESTA_PACKAGING ${CMAKE_CURRENT_SOURCE_DIR}/packaging)

install(TARGETS KestaService kesta-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${KESTA_UIR} DESTINATION ${KESTA_DATADIR})
# The chart's plot plug-in in the program's own module folder (KESTA_MODULEDIR), where the
# program finds it from its own place; like any shared object, not executable.
install(TARGETS kesta_chart_plot LIBRARY DESTINATION ${KESTA_MODULEDIR}
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Documentation: the README, and the operator's guide with its pictures (KESTA_DOCDIR, set
# beside the program's own paths, is where F1 looks for the guide).
install(FILES README.md ${KESTA_PACKAGING}/copyright DESTINATION ${KESTA_DOCDIR})
install(FILES docs/guide.md DESTINATION ${KESTA_DOCDIR})
install(DIRECTORY docs/images DESTINATION ${KESTA_DOCDIR} FILES_MATCHING PATTERN "*.png")

# The menu entry, its icons and the software centre's description.
install(FILES ${KESTA_PACKAGING}/kestaservice.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KESTA_PACKAGING}/icons/kestaservice.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 256)
  install(FILES ${KESTA_PACKAGING}/icons/kestaservice-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME kestaservice.png)
endforeach()
configure_file(${KESTA_PACKAGING}/kestaservice.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/${KESTA_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${KESTA_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian wants the changelog compressed without a time stamp (gzip -n), like the manuals.
find_program(KESTA_GZIP gzip REQUIRED)
execute_process(COMMAND date -u -R -d ${KESTA_RELEASE_DATE}
  OUTPUT_VARIABLE KESTA_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${KESTA_PACKAGING}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${KESTA_GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog)
set(KESTA_GENERATED_DOCS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${KESTA_DOCDIR})

# Manual pages from each program's --help and --version. Sanitizer and fuzz builds
# install nothing and skip them.
find_program(KESTA_HELP2MAN help2man)
if(KESTA_HELP2MAN AND NOT KESTA_SANITIZE AND NOT KESTA_FUZZ)
  set(KESTA_MAN_NAME_KestaService "service tool for cruise-control and speed-limiter controllers")
  set(KESTA_MAN_NAME_kesta-sim "simulated cruise-control controller on a pseudo-terminal")
  set(KESTA_MANUALS)
  foreach(program KestaService kesta-sim)
    set(page ${CMAKE_BINARY_DIR}/packaging/${program}.1)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${KESTA_HELP2MAN} --no-info --section=1 --name=${KESTA_MAN_NAME_${program}}
              --output=${page} $<TARGET_FILE:${program}>
      COMMAND ${KESTA_GZIP} -9 -n -f ${page}
      DEPENDS ${program}
      COMMENT "Manual page for ${program}")
    list(APPEND KESTA_MANUALS ${page}.gz)
  endforeach()
  install(FILES ${KESTA_MANUALS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  list(APPEND KESTA_GENERATED_DOCS ${KESTA_MANUALS})
elseif(NOT KESTA_SANITIZE AND NOT KESTA_FUZZ)
  message(WARNING "help2man not found: make install and make package go without manual pages")
endif()
add_custom_target(kesta_docs ALL DEPENDS ${KESTA_GENERATED_DOCS})

# make package: a .deb whose dependencies dpkg-shlibdeps finds in the programs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestaservice)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KestaService")
set(CPACK_PACKAGE_CONTACT ${KESTA_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KESTA_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KESTA_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service tool for cruise-control and speed-limiter controllers")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "KestaService is what a vehicle technician uses to set up and check the Varno,
Kesta, Ludra and Pomex cruise-control and speed-limiter controllers. Connect
the PC to the controller with an RS-232 cable or a USB serial adapter, then
read the controller's configuration (cruise speeds, speed limit, pedal curve,
CAN signals, safety features), change it, write it back and verify it by CRC.
The Diagnostics panel shows the controller's live test data: vehicle speed,
pedal sensors, inputs and the fault code. Configurations are kept in settings
files (.svt) that can be opened again and written to another controller.
.
The package also holds kesta-sim, a simulated controller for training and
for trying the tool without a vehicle.")
include(CPack)
