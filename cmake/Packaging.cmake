# What `cmake --install` puts where, and the Debian package CPack makes of it:
#
#   bin/                      K73, K73-editor, faretool, panelgen, inipreset
#   share/k73/sample/         the sample routes (.hy3, tp.csv and their sources),
#                             sounds/, tickets/, the reading dictionary, CREDITS.txt
#   share/applications/       org.k73.K73.desktop, org.k73.K73-editor.desktop
#   share/icons/hicolor/scalable/apps/org.k73.K73.svg
#   share/metainfo/           org.k73.K73.metainfo.xml
#   share/doc/k73/            README.md
#
# Installed, the program finds share/k73 from its own folder (../share/k73),
# so the prefix can be anything.
include(GNUInstallDirs)

# Installing and packaging take the build as it is (build first): they do not
# build again, so the install test can run cpack while other tests read the
# build folder.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS K73 faretool panelgen inipreset RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS k73remote LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/k73)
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
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/k73)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME k73)
set(CPACK_PACKAGE_VENDOR "K73 developers")
set(CPACK_PACKAGE_CONTACT "K73 developers <k73@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fare display board simulator of a Japanese route bus")
set(CPACK_PACKAGE_DESCRIPTION
    "K73 simulates the fare display board of a Japanese route bus with numbered tickets: fare displays \
under the ticket numbers, a dot-matrix stop-name display and a control panel, with sounds and \
spoken announcements. faretool makes fare files from CSV or from a GTFS-JP feed.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries the programs link (Qt, MeCab, FreeType, fontconfig, zint,
# libzip) are found by dpkg-shlibdeps; what the program opens at run time is
# listed by hand: the libraries it opens on first use (SDL2, libsndfile,
# FluidSynth, espeak-ng), the soundfont, MeCab's dictionary, espeak-ng's
# voices, the fonts and Qt's translations.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libsdl2-2.0-0, libsndfile1, libfluidsynth3, libespeak-ng1, timgm6mb-soundfont | fluid-soundfont-gm, mecab-ipadic-utf8, espeak-ng-data, fontconfig, xfonts-shinonome, fonts-ipafont-gothic, fonts-ipafont-mincho, qt6-translations-l10n")
# The natural voice: Open JTalk with its dictionary and the HTS voice. Only
# recommended, since the voice is in Debian's contrib section (a Depends would
# make the package uninstallable from main alone) and the program speaks with
# espeak-ng where Open JTalk or its voice is missing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "open-jtalk, open-jtalk-mecab-naist-jdic, hts-voice-nitech-jp-atr503-m001")
include(CPack)
