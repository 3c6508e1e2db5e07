// Following files: the queue the page announces, their opening ahead of time on threads
// "ulma-prochain", and the switch from one file to the next inside the output ring with
// no sample lost or added (or with the pause between files). Engine thread only, except
// the preparation threads, which share nothing with it but their one-shot answer.
#pragma once

#include <string>
#include <vector>

#include "moteur/fil_moteur.h"

namespace ulma {

// Longest queue kept from one announcement.
inline constexpr std::size_t kSuivantsMax = 16;

// `Prochain`: keeps the audio paths (at most 16), skips the switched-to but unheard
// tracks the list begins with, rebuilds the queue reusing entries already prepared.
void annoncer_suivants(MoteurFil& m, const std::vector<std::string>& chemins);

// Every engine turn: starts the preparation of the first two announced entries, collects
// finished ones (dropping failures silently), refits ready ones to the open output.
void preparer_suivants(MoteurFil& m);

// True while one of the first two entries is announced or being prepared.
bool suivants_a_preparer(const MoteurFil& m);

// Publishes the first following file's path in `prochain` and signals when it changed.
void publier_prochain(MoteurFil& m);

// Each fill round: sets the current track's `enchainer` when the first following file
// can run through its resampler without restarting it.
void evaluer_enchainement(MoteurFil& m);

// The current file's decoder has ended and all its samples are in the ring. Produces a
// held resampler tail, writes the pause between files, switches to the ready next file,
// or closes the timeline. True when it switched (the fill continues with the new file).
bool fin_de_fichier(MoteurFil& m);

// True when the current file has ended, the next one is ready and the end is not heard
// yet: the engine must keep turning to switch in time.
bool enchainement_en_vue(const MoteurFil& m);

// The body of "ulma-prochain": opens `chemin` for the output format and pre-decodes a
// quarter second of it.
Resultat<Piste> fil_prochain(const std::string& chemin, std::uint32_t freq_sortie, std::uint32_t canaux_sortie);

}  // namespace ulma
