# Installation, the manual pages and completions, and the Debian package (`make package`,
# or `cpack -G DEB` in the build folder): quillo-viewer_VERSION_ARCH.deb.
#
# What is installed, beside the two programs:
#   libexec/quillo/quillo-export                       export-avi, which quillo hands over to
#   share/applications/quillo-viewer.desktop           opens recordings (MimeType=video/x-tvf)
#   share/icons/hicolor/NxN/apps/quillo-viewer.png     drawn by res/gen at each size
#   share/mime/packages/quillo-viewer.xml              the TVF type, by name and by content
#   share/thumbnailers/quillo-viewer.thumbnailer       `quillo thumbnail` for file managers
#   share/metainfo/io.github.quillo.Viewer.metainfo.xml
#   share/man/man1/quillo.1.gz, quillo-viewer.1.gz     made from the programs' own help
#   share/bash-completion/completions/, share/zsh/vendor-completions/   from the same
#   share/doc/quillo-viewer/copyright, changelog.gz
# Debian runs the MIME, desktop, icon and manual databases' updates by triggers when a
# package adds files there, so the package needs no maintainer scripts.
include(GNUInstallDirs)
set(QUILLO_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QUILLO_MAINTAINER "Quillo Viewer developers <quillo-viewer@users.noreply.github.com>")
string(TIMESTAMP QUILLO_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP QUILLO_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)

install(TARGETS quillo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS quillo-export RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quillo)
if(TARGET quillo-viewer)
  install(TARGETS quillo-viewer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${QUILLO_PACKAGING_DIR}/quillo-viewer.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size 16 22 24 32 48 64 128 256 512)
    install(FILES ${CMAKE_SOURCE_DIR}/res/icons/quillo-viewer-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME quillo-viewer.png)
  endforeach()
  configure_file(${QUILLO_PACKAGING_DIR}/io.github.quillo.Viewer.metainfo.xml.in
                 ${CMAKE_BINARY_DIR}/packaging/io.github.quillo.Viewer.metainfo.xml @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/io.github.quillo.Viewer.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  # Translations: the viewer's .qm files are built into its resources. Files that must live
  # outside the program go to share/quillo-viewer/translations, listed in QUILLO_TRANSLATION_FILES.
  if(QUILLO_TRANSLATION_FILES)
    install(FILES ${QUILLO_TRANSLATION_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/quillo-viewer/translations)
  endif()
endif()
install(FILES ${QUILLO_PACKAGING_DIR}/quillo-viewer.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${QUILLO_PACKAGING_DIR}/quillo-viewer.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
install(FILES ${QUILLO_PACKAGING_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillo-viewer)
configure_file(${QUILLO_PACKAGING_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
file(ARCHIVE_CREATE OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz PATHS ${CMAKE_BINARY_DIR}/packaging/changelog
     FORMAT raw COMPRESSION GZip COMPRESSION_LEVEL 9 MTIME 0)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillo-viewer)

# Manual pages and completions, made at build time from what the programs say about
# themselves (`quillo --describe`, `quillo-viewer --help`), so they never fall behind. A
# sanitizer or fuzzing build makes programs for tests only.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND AND NOT QUILLO_SANITIZE AND NOT QUILLO_FUZZ)
  set(QUILLO_DOCS_DIR ${CMAKE_BINARY_DIR}/docs)
  set(docs_outputs ${QUILLO_DOCS_DIR}/quillo.1 ${QUILLO_DOCS_DIR}/quillo.1.gz ${QUILLO_DOCS_DIR}/quillo.bash
                   ${QUILLO_DOCS_DIR}/_quillo)
  set(docs_arguments --quillo $<TARGET_FILE:quillo>)
  set(docs_programs quillo)
  if(TARGET quillo-viewer)
    list(APPEND docs_outputs ${QUILLO_DOCS_DIR}/quillo-viewer.1 ${QUILLO_DOCS_DIR}/quillo-viewer.1.gz
                             ${QUILLO_DOCS_DIR}/quillo-viewer.bash ${QUILLO_DOCS_DIR}/_quillo-viewer)
    list(APPEND docs_arguments --viewer $<TARGET_FILE:quillo-viewer>)
    list(APPEND docs_programs quillo-viewer)
  endif()
  add_custom_command(OUTPUT ${docs_outputs}
    COMMAND ${Python3_EXECUTABLE} ${QUILLO_PACKAGING_DIR}/gen_docs.py ${docs_arguments} --out ${QUILLO_DOCS_DIR}
    DEPENDS ${docs_programs} ${QUILLO_PACKAGING_DIR}/gen_docs.py
    COMMENT "Manual pages and completions from the programs' help" VERBATIM)
  add_custom_target(quillo_docs ALL DEPENDS ${docs_outputs})
  foreach(program ${docs_programs})
    install(FILES ${QUILLO_DOCS_DIR}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${QUILLO_DOCS_DIR}/${program}.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            RENAME ${program})
    install(FILES ${QUILLO_DOCS_DIR}/_${program} DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
  endforeach()
endif()

# The package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillo-viewer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillo Viewer developers")
set(CPACK_PACKAGE_CONTACT ${QUILLO_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player and rescue tool for CCTV DVR recordings")
set(CPACK_PACKAGE_DESCRIPTION
  "Quillo Viewer plays what CCTV digital video recorders record: TVF files, a\n"
  "recorder's hard disk attached to the PC, or a copy of that disk, forwards and\n"
  "backwards, picture by picture, with sound. It lists a recorder disk's event\n"
  "log, exports cameras to AVI, MP4 or MKV files with hashes, and watches a\n"
  "recorder live over the network.\n"
  "\n"
  "The package holds the desktop program (quillo-viewer) and the command-line\n"
  "tool (quillo), with thumbnails of recordings for file managers.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUILLO_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs load, with their versions, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)

# The package's own tests: build it, look into it, install it into a scratch root and run
# what it installed from there.
if(BUILD_TESTING AND TARGET quillo-viewer AND TARGET quillo_docs)
  set(package_test ${CMAKE_SOURCE_DIR}/tests/package/package_test.sh)
  set(package_dir ${CMAKE_BINARY_DIR}/package-test)
  add_test(NAME package.build COMMAND bash ${package_test} build ${package_dir} ${CMAKE_BINARY_DIR})
  set_tests_properties(package.build PROPERTIES FIXTURES_SETUP quillo_deb TIMEOUT 300)
  foreach(check contents lintian installed mime completion)
    add_test(NAME package.${check} COMMAND bash ${package_test} ${check} ${package_dir} ${CMAKE_BINARY_DIR})
    set_tests_properties(package.${check} PROPERTIES FIXTURES_REQUIRED quillo_deb TIMEOUT 300
                         SKIP_RETURN_CODE 77)
  endforeach()
endif()

# The programs are built as Debian builds its packages: checked string and memory calls
# (in everything they are made of: the floors, the controls, the app), and every binding
# resolved at start with the relocations read-only. Not under the sanitizers, whose own
# checks take the place of the first; the tests and benchmarks are left as they are.
if(NOT QUILLO_SANITIZE AND NOT QUILLO_FUZZ)
  get_property(quillo_targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${quillo_targets})
    get_target_property(type ${target} TYPE)
    if((type STREQUAL "STATIC_LIBRARY" AND target MATCHES "^quillo_" AND NOT target STREQUAL "quillo_testutil")
       OR target STREQUAL "quillo" OR target STREQUAL "quillo-viewer")
      target_compile_definitions(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    endif()
  endforeach()
  foreach(program quillo quillo-viewer)
    if(TARGET ${program})
      target_link_options(${program} PRIVATE LINKER:-z,relro LINKER:-z,now)
    endif()
  endforeach()
endif()
