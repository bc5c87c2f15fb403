# What `cmake --install` puts where, and the packages CPack makes of it:
#   cmake --install build --prefix PREFIX      the program, its tools, the sample stages, a menu
#                                              entry, icons, a software-centre page, man pages
#   cd build && cpack -G DEB                   a Debian package of the same files
#   cd build-windows && cpack -G ZIP           (Windows build) the program, the sample stages
#                                              and what must be installed to run it
set(QUENLITH_VERSION ${PROJECT_VERSION})
set(QUENLITH_APP_ID org.quenlith.quenlith)
# No licence has been granted for the project: all rights are reserved.
set(QUENLITH_LICENSE LicenseRef-proprietary)
set(QUENLITH_MAINTAINER "Quenlith maintainers <maintainers@users.noreply.c-seed-daf095d2.example>"
    CACHE STRING "Maintainer named in the packages")

set(CPACK_PACKAGE_NAME quenlith)
set(CPACK_PACKAGE_VERSION ${QUENLITH_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quenlith developers")
set(CPACK_PACKAGE_CONTACT "${QUENLITH_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "game stage runner with a software 3D device")

if(WIN32)
  # The folder a user unpacks: the program runs there as it is, beside its sample stage.
  install(TARGETS quenlith RUNTIME DESTINATION .)
  install(FILES data/stage02.dat data/stage02-sjis.dat DESTINATION .)
  # Notepad of older Windows shows a text with bare line feeds on one line.
  configure_file(packaging/windows/README.txt ${CMAKE_CURRENT_BINARY_DIR}/packaging/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/README.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGE_FILE_NAME quenlith-${QUENLITH_VERSION}-windows-x64)
  include(CPack)
  return()
endif()

include(GNUInstallDirs)
set(packaging_out ${CMAKE_CURRENT_BINARY_DIR}/packaging)
set(sample_dir ${CMAKE_INSTALL_DATADIR}/quenlith)

# First, what the install takes from the build but is not built yet (after scripts/run, which
# builds the program alone): see build_first.cmake at the end.
install(CODE "include(\"${CMAKE_CURRENT_BINARY_DIR}/build_first.cmake\")")

# Into /usr (the Debian package) the programs go to /usr/games, where Debian keeps games;
# under any other prefix to its bin/. The prefix is known only when installing: a package
# installs under another prefix than `cmake --install --prefix`.
install(CODE "
  string(REGEX REPLACE \"/+$\" \"\" prefix \"\${CMAKE_INSTALL_PREFIX}\")
  if(prefix STREQUAL \"/usr\")
    set(QUENLITH_PROGRAM_DIR games)
  else()
    set(QUENLITH_PROGRAM_DIR \"${CMAKE_INSTALL_BINDIR}\")
  endif()")
set(programs quenlith quenlith-frames)
if(TARGET quenlith-check)
  list(APPEND programs quenlith-check)
endif()
if(TARGET quenlith-preview)
  list(APPEND programs quenlith-preview)
endif()
install(TARGETS ${programs} RUNTIME DESTINATION \${QUENLITH_PROGRAM_DIR})
install(FILES data/stage02.dat data/stage02-sjis.dat DESTINATION ${sample_dir})

# The menu entry starts the program in the sample folder, which holds its stage02.dat.
install(CODE "
  set(QUENLITH_FULL_PROGRAM_DIR \"\${CMAKE_INSTALL_PREFIX}/\${QUENLITH_PROGRAM_DIR}\")
  set(QUENLITH_FULL_SAMPLE_DIR \"\${CMAKE_INSTALL_PREFIX}/${sample_dir}\")
  configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/packaging/quenlith.desktop.in\"
                 \"${packaging_out}/installed/${QUENLITH_APP_ID}.desktop\" @ONLY)")
install(FILES ${packaging_out}/installed/${QUENLITH_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

if(TARGET quenlith-check)
  set(QUENLITH_CHECK_PROVIDES "\n    <binary>quenlith-check</binary>")
  set(QUENLITH_CHECK_SENTENCE " quenlith-check reads a stage file as the program does and
      says which of its rows are read otherwise than they may have been meant.")
endif()
if(TARGET quenlith-preview)
  string(APPEND QUENLITH_CHECK_PROVIDES "\n    <binary>quenlith-preview</binary>")
  string(APPEND QUENLITH_CHECK_SENTENCE " quenlith-preview shows a stage file as it is played
      and draws it again each time the file is saved.")
endif()
configure_file(packaging/quenlith.metainfo.xml.in ${packaging_out}/${QUENLITH_APP_ID}.metainfo.xml @ONLY)
install(FILES ${packaging_out}/${QUENLITH_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon is the sample stage as the program draws it in play (frame 190, the banner gone),
# a square around the sphere, which stands at (89, 239) in that frame.
add_executable(quenlith-make-icon packaging/make_icon.cpp tools/frames/png_file.cpp)
target_include_directories(quenlith-make-icon PRIVATE tools)
target_link_libraries(quenlith-make-icon PRIVATE PNG::PNG)
set(icon_sizes 16 32 48 64 128 256)
set(icon_files)
foreach(size ${icon_sizes})
  list(APPEND icon_files ${packaging_out}/icons/hicolor/${size}x${size}/apps/quenlith.png)
endforeach()
add_custom_command(OUTPUT ${icon_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_out}/icon-frame
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/data/stage02.dat ${packaging_out}/icon-frame/
  # In a sanitizer build the frames tool is instrumented too: fontconfig's cache, kept for
  # the process's life, is no leak of ours, and must not fail the build. A cross build runs
  # it under its emulator (the icon maker, a target named as the command, gets it anyway).
  COMMAND ${CMAKE_COMMAND} -E chdir ${packaging_out}/icon-frame
          ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 ${CMAKE_CROSSCOMPILING_EMULATOR}
          $<TARGET_FILE:quenlith-frames> --out . --frames 190
  COMMAND quenlith-make-icon ${packaging_out}/icon-frame/frame-0190.png 89 239 256
          ${packaging_out}/icons/hicolor ${icon_sizes}
  DEPENDS quenlith-frames quenlith-make-icon ${CMAKE_CURRENT_SOURCE_DIR}/data/stage02.dat
  COMMENT "Drawing the icons from frame 190 of the sample stage"
  VERBATIM)
install(DIRECTORY ${packaging_out}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# Manual pages and the Debian changelog, gzipped as Debian wants them (-n: no name or time
# in the header, so a rebuild gives the same bytes).
find_program(GZIP gzip)
if(NOT GZIP)
  message(FATAL_ERROR "gzip is needed to install the manual pages")
endif()
set(QUENLITH_DEB_RELEASE 1)
set(gzipped_files)
function(quenlith_gzipped source name)
  configure_file(${source} ${packaging_out}/plain/${name} @ONLY)
  add_custom_command(OUTPUT ${packaging_out}/gz/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${packaging_out}/plain/${name} ${packaging_out}/gz/${name}
    COMMAND ${GZIP} -9nf ${packaging_out}/gz/${name}
    DEPENDS ${packaging_out}/plain/${name}
    VERBATIM)
  set(gzipped_files ${gzipped_files} ${packaging_out}/gz/${name}.gz PARENT_SCOPE)
endfunction()
quenlith_gzipped(packaging/man/quenlith.6 quenlith.6)
quenlith_gzipped(packaging/man/quenlith-frames.1 quenlith-frames.1)
install(FILES ${packaging_out}/gz/quenlith.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${packaging_out}/gz/quenlith-frames.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET quenlith-check)
  quenlith_gzipped(packaging/man/quenlith-check.1 quenlith-check.1)
  install(FILES ${packaging_out}/gz/quenlith-check.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
if(TARGET quenlith-preview)
  quenlith_gzipped(packaging/man/quenlith-preview.1 quenlith-preview.1)
  install(FILES ${packaging_out}/gz/quenlith-preview.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
quenlith_gzipped(packaging/debian/changelog.Debian changelog.Debian)
configure_file(packaging/debian/copyright ${packaging_out}/copyright @ONLY)
install(FILES ${packaging_out}/gz/changelog.Debian.gz ${packaging_out}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
add_custom_target(quenlith-install-files ALL DEPENDS ${icon_files} ${gzipped_files})

# When files the install copies are not built, the build folder's owner gets them built first,
# through scripts/setup in the clone's build/ (its progress line and its log); another user
# (sudo into someone's build/) would leave files there that its owner cannot replace, and is
# told to run scripts/setup first instead.
set(built_files ${icon_files} ${gzipped_files})
foreach(program ${programs})
  list(APPEND built_files "$<TARGET_FILE:${program}>")
endforeach()
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/build_first.cmake CONTENT "
set(missing)
set(files \"${built_files}\")
foreach(file IN LISTS files)
  if(NOT EXISTS \"\${file}\")
    list(APPEND missing \"\${file}\")
  endif()
endforeach()
if(missing)
  list(GET missing 0 first)
  execute_process(COMMAND stat -c %u \"${CMAKE_CURRENT_BINARY_DIR}\" OUTPUT_VARIABLE owner
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND id -u OUTPUT_VARIABLE me OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT owner STREQUAL me)
    message(FATAL_ERROR \"\${first} is not built yet: run scripts/setup as the owner of \"
                        \"${CMAKE_CURRENT_BINARY_DIR}, then install again\")
  endif()
  if(\"${CMAKE_CURRENT_BINARY_DIR}\" STREQUAL \"${CMAKE_CURRENT_SOURCE_DIR}/build\")
    message(STATUS \"Not built yet: \${first}; building everything first (scripts/setup)\")
    execute_process(COMMAND \"${CMAKE_CURRENT_SOURCE_DIR}/scripts/setup\" RESULT_VARIABLE failed)
  else()
    message(STATUS \"Not built yet: \${first}; building everything first\")
    execute_process(COMMAND \"${CMAKE_COMMAND}\" --build \"${CMAKE_CURRENT_BINARY_DIR}\" RESULT_VARIABLE failed)
  endif()
  if(failed)
    message(FATAL_ERROR \"building what the install needs failed\")
  endif()
endif()
")

# The Debian package: its library dependencies are read off the binaries; the fonts are
# found at run time through fontconfig, so they are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QUENLITH_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUENLITH_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack names the build machine's architecture; a cross build's package is for its target.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The summary above is the description's first line. Debian wants its lines under 80
# characters: they are broken here as they are shown.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quenlith runs one game stage from start to play in a 640 x 480 window. It
reads the stage's layout from stage02.dat in the folder it is started in,
places lit spheres and boxes, fades the scene in from black, blinks
\"Game Start !\" under the stage's name, then rests in play until the window is
closed. It draws the scene in software, with a 3D device of its own, and the
text in a Japanese Gothic face.
.
The menu entry opens the sample stage. For stage authors the package also
holds three tools. The frames tool, quenlith-frames, writes chosen frames of a
run as PNG pictures, without a display. The stage checker, quenlith-check,
reads a stage file as the program does and says which of its rows are read
otherwise than they may have been meant. The preview, quenlith-preview, shows
a stage file as it is played and draws it again each time the file is saved.")
include(CPack)
