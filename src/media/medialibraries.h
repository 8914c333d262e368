/*
 * Keeps the functions used from each library in one list macro, which applies the macro passed as
 * X to every name in it. The table struct expands the list with K73_LIBRARY_FUNCTION to declare
 * its members, and the accessor's definition expands it again with K73_RESOLVE_FUNCTION, so the
 * two cannot drift apart. A caller takes the table from its accessor, checks it for nullptr and
 * calls through members that bear the C functions' own names. The library headers still supply the
 * types and constants those calls need.
 */
#pragma once
// The outside libraries of sound and speech, opened on first use
// (platform/sharedlibrary.h): the audio device and sample-rate conversion
// (SDL), sound files (libsndfile), MIDI synthesis (FluidSynth), speech
// synthesis (espeak-ng) and the readings' morphological analysis (MeCab,
// whose library is loaded only when a line needs an analysis, not with the
// program or with Open JTalk's voice). Each returns nullptr when its library cannot be
// opened; the sound or speech that needs it then fails silently, as it does
// without its files.

#include "platform/sharedlibrary.h"

#include <SDL.h>
#include <espeak-ng/espeak_ng.h>
#include <fluidsynth.h>
#include <mecab.h>
#include <sndfile.h>

namespace k73 {

// To call another SDL function, add its name here; until then the table has no member for it.
// Several entries work in pairs: each successful SDL_InitSubSystem needs its SDL_QuitSubSystem,
// and a new device stays silent until SDL_PauseAudioDevice is called with 0. SDL_TLSCleanup frees
// only the calling thread's data, so every thread that has used SDL must call it for itself.
#define K73_SDL_FUNCTIONS(X)                                                                                 \
    X(SDL_SetHint)                                                                                           \
    X(SDL_InitSubSystem)                                                                                     \
    X(SDL_QuitSubSystem)                                                                                     \
    X(SDL_OpenAudioDevice)                                                                                   \
    X(SDL_PauseAudioDevice)                                                                                  \
    X(SDL_CloseAudioDevice)                                                                                  \
    X(SDL_NewAudioStream)                                                                                    \
    X(SDL_AudioStreamPut)                                                                                    \
    X(SDL_AudioStreamGet)                                                                                    \
    X(SDL_AudioStreamFlush)                                                                                  \
    X(SDL_FreeAudioStream)                                                                                   \
    X(SDL_TLSCleanup)

// sf_readf_float counts frames, not single samples: reading 1024 frames of a stereo file needs
// room for 2048 floats. sf_open reports failure with a null handle, and sf_error accepts that null
// to tell why the open failed.
#define K73_SNDFILE_FUNCTIONS(X) X(sf_open) X(sf_readf_float) X(sf_error) X(sf_close)

// A synth is built on settings and a player on a synth, so they are deleted in the reverse order:
// player, synth, settings. The list has no audio driver: the caller pulls samples itself with
// fluid_synth_write_s16, whose length is in frames, and by default the player moves through its
// ticks as those samples are rendered. Notes can still ring after the player has reached its end,
// which the active voice count shows.
#define K73_FLUIDSYNTH_FUNCTIONS(X)                                                                          \
    X(fluid_set_log_function)                                                                                \
    X(new_fluid_settings)                                                                                    \
    X(delete_fluid_settings)                                                                                 \
    X(fluid_settings_setint)                                                                                 \
    X(fluid_settings_setnum)                                                                                 \
    X(fluid_settings_setstr)                                                                                 \
    X(new_fluid_synth)                                                                                       \
    X(delete_fluid_synth)                                                                                    \
    X(fluid_synth_sfload)                                                                                    \
    X(fluid_synth_write_s16)                                                                                 \
    X(fluid_synth_get_active_voice_count)                                                                    \
    X(fluid_synth_system_reset)                                                                              \
    X(new_fluid_player)                                                                                      \
    X(delete_fluid_player)                                                                                   \
    X(fluid_player_add_mem)                                                                                  \
    X(fluid_player_play)                                                                                     \
    X(fluid_player_stop)                                                                                     \
    X(fluid_player_get_status)                                                                               \
    X(fluid_player_get_total_ticks)                                                                          \
    X(fluid_player_get_current_tick)

// The engine has no handle: its voice, parameters and callback belong to the whole process, so two
// users of this table share them and must not synthesize at the same time. The data path is set
// before espeak_ng_Initialize, and a voice is chosen after it. Names from the older espeak_
// interface stand beside the espeak_ng_ ones because both work on the same engine.
#define K73_ESPEAK_FUNCTIONS(X)                                                                              \
    X(espeak_ng_InitializePath)                                                                              \
    X(espeak_ng_Initialize)                                                                                  \
    X(espeak_ng_InitializeOutput)                                                                            \
    X(espeak_ng_ClearErrorContext)                                                                           \
    X(espeak_ng_GetStatusCodeMessage)                                                                        \
    X(espeak_ng_GetSampleRate)                                                                               \
    X(espeak_ng_SetVoiceByName)                                                                              \
    X(espeak_ng_SetParameter)                                                                                \
    X(espeak_ng_Synthesize)                                                                                  \
    X(espeak_ng_Terminate)                                                                                   \
    X(espeak_SetSynthCallback)                                                                               \
    X(espeak_ListVoices)                                                                                     \
    X(espeak_TextToPhonemes)                                                                                 \
    X(espeak_Info)

// A model holds the dictionary; taggers and lattices are made from it and must be destroyed before
// it. mecab_destroy is the one that frees a tagger. The nodes that an analysis returns belong to
// the tagger or lattice that produced them, so they are not freed singly and must not be used once
// it is destroyed or given another sentence. mecab_lattice_set_sentence2 takes a length, so its
// text need not end in a zero byte.
#define K73_MECAB_FUNCTIONS(X)                                                                               \
    X(mecab_model_new)                                                                                       \
    X(mecab_model_destroy)                                                                                   \
    X(mecab_model_new_tagger)                                                                                \
    X(mecab_model_new_lattice)                                                                               \
    X(mecab_destroy)                                                                                         \
    X(mecab_strerror)                                                                                        \
    X(mecab_dictionary_info)                                                                                 \
    X(mecab_sparse_tonode)                                                                                   \
    X(mecab_lattice_set_sentence2)                                                                           \
    X(mecab_lattice_set_feature_constraint)                                                                  \
    X(mecab_parse_lattice)                                                                                   \
    X(mecab_lattice_get_bos_node)                                                                            \
    X(mecab_lattice_destroy)

// The members are reached as in sdl_->SDL_OpenAudioDevice(...), which reads like a direct call but
// goes through the table.
struct SdlLibrary {
    K73_SDL_FUNCTIONS(K73_LIBRARY_FUNCTION)
};
struct SndfileLibrary {
    K73_SNDFILE_FUNCTIONS(K73_LIBRARY_FUNCTION)
};
struct FluidSynthLibrary {
    K73_FLUIDSYNTH_FUNCTIONS(K73_LIBRARY_FUNCTION)
};
struct EspeakLibrary {
    K73_ESPEAK_FUNCTIONS(K73_LIBRARY_FUNCTION)
};
// Each library has a struct type of its own, so the compiler rejects a table handed to code that
// expects another library's.
struct MecabLibrary {
    K73_MECAB_FUNCTIONS(K73_LIBRARY_FUNCTION)
};

// SdlMixer asks for this table once and keeps the pointer for its whole life. It treats nullptr as
// having no device and checks for it before the first call through the table; code that uses the
// other tables needs the same check.
const SdlLibrary *sdlLibrary();
const SndfileLibrary *sndfileLibrary();
const FluidSynthLibrary *fluidSynthLibrary();
const EspeakLibrary *espeakLibrary();
const MecabLibrary *mecabLibrary();

// The names they are opened by (their sonames), for tests that replace them.
extern const char *const kSdlSoname;
// The pointers themselves are const, so a test can read a name to know which library to replace
// but cannot assign another one here.
extern const char *const kSndfileSoname;
extern const char *const kFluidSynthSoname;
extern const char *const kEspeakSoname;
extern const char *const kMecabSoname;

} // namespace k73
