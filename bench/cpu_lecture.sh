#!/usr/bin/env bash
# bench/cpu_lecture.sh: run under scripts/environnement-test.
# CPU of the whole program (the program and the web view's processes it starts) playing a
# FLAC for 10 s with its window open, against Audacious playing the same file with its
# window open on the same PulseAudio server, in one run. The program is started under the
# test driver; the folder is opened in its tree and the track played from the list, as a
# user does, so the page's drawing loop runs with the view on screen (the waveform by
# default). Printed in % of one core and as the ratio program / Audacious, with the
# program's split by process.
# ULMA_BENCH_ENV adds variables to the program's environment ("NAME=value …").
set -euo pipefail
RACINE=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

: "${ULMA_BINAIRE:?run under scripts/environnement-test}"
DUREE=${ULMA_BENCH_DUREE:-10}
MESURE_NOM=cpu_lecture
DOSSIER="$HOME/Music/bench-cpu"
FLAC="$DOSSIER/sinus.flac"
rm -rf "$DOSSIER"
mkdir -p "$DOSSIER"
sox -n -r 44100 -c 2 -b 16 "$FLAC" synth 120 sine 440 vol 0.3

source "$RACINE/bench/mesure_cpu.sh"
trap finir EXIT

# --- the program: its folder opened in the tree, the track played from the list -------
# The driver's session lasts while the pipe on its input stays open (descriptor 3).
TRAVAIL=$(mktemp -d "${ULMA_ENV_ESSAI:-/tmp}/cpu-lecture.XXXXXX")
mkfifo "$TRAVAIL/fin"
node "$RACINE/bench/cpu_lecture_page.mjs" "$DOSSIER" < "$TRAVAIL/fin" > "$TRAVAIL/pilote.txt" &
pilote=$!
LANCES+=("$pilote")
exec 3> "$TRAVAIL/fin"
programme=""
for n in $(seq 1200); do
  programme=$(sed -n 's/^pid //p' "$TRAVAIL/pilote.txt")
  [[ -n $programme ]] && break
  kill -0 "$pilote" 2>/dev/null || { echo "cpu_lecture: the program did not play" >&2; exit 1; }
  sleep 0.1
done
[[ -n $programme ]] || { echo "cpu_lecture: the program did not play within 120 s" >&2; exit 1; }
LANCES+=("$programme")
attendre_flux "$programme"
attendre_calme "$programme"
mesure_ulma=$(mesurer "$programme")
# Closing the pipe ends the session, and with it the program.
exec 3>&-
wait "$pilote" 2>/dev/null || true

# --- Audacious, its window open, same file, same server ------------------------------
mesurer_audacious "$FLAC"
mesure_aud=$MESURE_AUDACIOUS

u=${mesure_ulma%% *}
a=${mesure_aud%% *}
echo "cpu_lecture: program $(pourcent "$u") % of a core (${mesure_ulma#* }), Audacious $(pourcent "$a") % (${mesure_aud#* }), over ${DUREE} s"
awk -v u="$u" -v a="$a" 'BEGIN { if (a > 0) printf "cpu_lecture: ratio program / Audacious = %.2f\n", u / a; else print "cpu_lecture: Audacious used no measurable CPU" }'
