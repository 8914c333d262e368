# What `cmake --install` puts where, and the Debian package CPack makes of it:
#
#   bin/                      K73, K73-editor, faretool, panelgen, inipreset
#   share/k73/sample/         the sample routes (.hy3, tp.csv and their sources),
#                             sounds/, tickets/, the reading dictionary, CREDITS.txt
#   share/applications/       org.k73.K73.desktop, org.k73.K73-editor.desktop
#   share/icons/hicolor/scalable/apps/org.k73.K73.svg
#   share/metainfo/           org.k73.K73.metainfo.xml
#   share/doc/k73/            README.md, copyright (each file's licence), changelog.gz
#   share/man/man1/           a manual page for each program
#   share/lintian/overrides/  k73 (what lintian reports on purpose, with the reason)
#
# Installed, the program finds share/k73 from its own folder (../share/k73),
# so the prefix can be anything.
include(GNUInstallDirs)

# Installing and packaging take the build as it is (build first): they do not
# build again, so the install test can run cpack while other tests read the
# build folder.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS K73 faretool panelgen inipreset RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The remote panel's module is the program's own, opened by its path: it
# stays off the library path (no ldconfig in the package's scripts).
install(TARGETS k73remote LIBRARY DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/k73)
# The samples: what data/sample holds, the routes built from it (data/) and
# the generated sounds (tools/soundgen/) go to the same folder.
set(K73_INSTALL_SAMPLEDIR ${CMAKE_INSTALL_DATADIR}/k73/sample)
install(DIRECTORY data/sample/ DESTINATION ${K73_INSTALL_SAMPLEDIR} PATTERN .keep EXCLUDE)
get_property(K73_SAMPLE_FILES GLOBAL PROPERTY K73_SAMPLE_FILES)
get_property(K73_SAMPLE_SOUNDS GLOBAL PROPERTY K73_SAMPLE_SOUNDS)
install(FILES ${K73_SAMPLE_FILES} DESTINATION ${K73_INSTALL_SAMPLEDIR})
install(FILES ${K73_SAMPLE_SOUNDS} DESTINATION ${K73_INSTALL_SAMPLEDIR}/sounds)
install(FILES data/desktop/org.k73.K73.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/desktop/org.k73.K73.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES data/desktop/org.k73.K73.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The route workshop, beside the program.
install(TARGETS K73-editor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/desktop/org.k73.K73-editor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/desktop/org.k73.K73-editor.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES README.md data/package/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/k73)
install(FILES data/package/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME k73)

# The changelog and the manual pages are installed compressed, as Debian
# keeps them (gzip -n: no name or time in the file, the same bytes at every
# build).
find_program(K73_GZIP gzip REQUIRED)
set(K73_PACKAGE_DOCS ${CMAKE_BINARY_DIR}/package-docs)
set(k73_compressed)
function(k73_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${K73_PACKAGE_DOCS}
    COMMAND ${K73_GZIP} -9 -n -c ${source} > ${output}
    DEPENDS ${source} VERBATIM)
endfunction()
k73_gzip(${PROJECT_SOURCE_DIR}/data/package/changelog ${K73_PACKAGE_DOCS}/changelog.gz)
list(APPEND k73_compressed ${K73_PACKAGE_DOCS}/changelog.gz)
install(FILES ${K73_PACKAGE_DOCS}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/k73)
foreach(program K73 K73-editor faretool panelgen inipreset)
  k73_gzip(${PROJECT_SOURCE_DIR}/docs/man/${program}.1 ${K73_PACKAGE_DOCS}/${program}.1.gz)
  list(APPEND k73_compressed ${K73_PACKAGE_DOCS}/${program}.1.gz)
  install(FILES ${K73_PACKAGE_DOCS}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(k73_package_docs ALL DEPENDS ${k73_compressed})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME k73)
set(CPACK_PACKAGE_VENDOR "K73 developers")
# The project's contact address, for the package's Maintainer field.
set(K73_CONTACT "K73 developers <k73@k73.org>" CACHE STRING "Maintainer of the Debian package")
set(CPACK_PACKAGE_CONTACT "${K73_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://k73.org/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fare display board simulator of a Japanese route bus")
set(CPACK_PACKAGE_DESCRIPTION
    "K73 simulates the fare display board of a Japanese route bus with numbered\n\
tickets: fare displays under the ticket numbers, a dot-matrix stop-name display\n\
and a control panel, with sounds and spoken announcements. faretool makes fare\n\
files from CSV or from a GTFS-JP feed.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries the programs link (Qt, FreeType, fontconfig, libzip, libpng) are
# found by dpkg-shlibdeps; what the program opens at run time is listed by
# hand: the libraries it opens on first use (SDL2, libsndfile, FluidSynth,
# espeak-ng, MeCab, zint), the soundfont, MeCab's dictionary, espeak-ng's
# voices, the fonts and Qt's translations. The Shinonome dot fonts are only
# recommended: without them the stop name is drawn from the IPA fonts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libsdl2-2.0-0, libsndfile1, libfluidsynth3, libespeak-ng1, libmecab2, libzint2.11, timgm6mb-soundfont | fluid-soundfont-gm, mecab-ipadic-utf8, espeak-ng-data, fontconfig, fonts-ipafont-gothic, fonts-ipafont-mincho, qt6-translations-l10n")
# The natural voice: Open JTalk with its dictionary and the HTS voice. Only
# recommended, since the voice is in Debian's contrib section (a Depends would
# make the package uninstallable from main alone) and the program speaks with
# espeak-ng where Open JTalk or its voice is missing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xfonts-shinonome, open-jtalk, open-jtalk-mecab-naist-jdic, hts-voice-nitech-jp-atr503-m001")
include(CPack)
