/*
 * Hands out a table of function pointers for each outside media library, taken from the shared
 * library with the configured soname. Each accessor gives openLibraryTable its table type, its
 * soname and a captureless lambda whose body is the library's function list expanded with
 * K73_RESOLVE_FUNCTION. The header expands the same list to declare the table's members, so a
 * function added to the list reaches both places without an edit here.
 */
#include "media/medialibraries.h"

namespace k73 {

// The sonames of the libraries the build was configured with.
const char *const kSdlSoname = K73_SONAME_SDL2;
// These constants have external linkage only because the included header declares them extern
// first; a const at namespace scope is otherwise private to its source file.
const char *const kSndfileSoname = K73_SONAME_SNDFILE;
const char *const kFluidSynthSoname = K73_SONAME_FLUIDSYNTH;
const char *const kEspeakSoname = K73_SONAME_ESPEAKNG;
const char *const kMecabSoname = K73_SONAME_MECAB;

const SdlLibrary *sdlLibrary() {
    return openLibraryTable<SdlLibrary>(kSdlSoname, [](SharedLibrary &so, SdlLibrary &t, bool &complete) {
        K73_SDL_FUNCTIONS(K73_RESOLVE_FUNCTION)
    });
}

const SndfileLibrary *sndfileLibrary() {
    return openLibraryTable<SndfileLibrary>(kSndfileSoname,
                                            [](SharedLibrary &so, SndfileLibrary &t, bool &complete) {
                                                K73_SNDFILE_FUNCTIONS(K73_RESOLVE_FUNCTION)
                                            });
}

const FluidSynthLibrary *fluidSynthLibrary() {
    return openLibraryTable<FluidSynthLibrary>(kFluidSynthSoname,
                                               [](SharedLibrary &so, FluidSynthLibrary &t, bool &complete) {
                                                   K73_FLUIDSYNTH_FUNCTIONS(K73_RESOLVE_FUNCTION)
                                               });
}

const EspeakLibrary *espeakLibrary() {
    return openLibraryTable<EspeakLibrary>(kEspeakSoname,
                                           [](SharedLibrary &so, EspeakLibrary &t, bool &complete) {
                                               K73_ESPEAK_FUNCTIONS(K73_RESOLVE_FUNCTION)
                                           });
}

const MecabLibrary *mecabLibrary() {
    return openLibraryTable<MecabLibrary>(
        kMecabSoname,
        [](SharedLibrary &so, MecabLibrary &t, bool &complete) { K73_MECAB_FUNCTIONS(K73_RESOLVE_FUNCTION) });
}

} // namespace k73
