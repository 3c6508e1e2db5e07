#!/usr/bin/env bash
# bench/pcm22_comparer.sh [BUILD]
# `moteur_pcm22` of a 5-minute FLAC (44.1 kHz stereo 16-bit) through the test driver,
# whole blob, against `ffmpeg -ar 22050 -f s16le` of the same file (goal: at most 1.0×).
# Wall time, best of three runs each, the driver's own start taken off; then CPU time.
# BUILD holds ulma-pilote (default build).
set -euo pipefail
RACINE=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:-$RACINE/build}
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
sox -n -r 44100 -c 2 -b 16 "$TMP/source.flac" synth 300 pinknoise vol 0.5

mesure() { local t0 t1; t0=$(date +%s.%N); "$@" > /dev/null 2>&1; t1=$(date +%s.%N); awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'; }
meilleure() { local m=999999 t; for _ in 1 2 3; do t=$(mesure "$@"); m=$(awk -v a="$m" -v b="$t" 'BEGIN { print (b < a ? b : a) }'); done; echo "$m"; }
cpu() { /usr/bin/time -f '%U %S' -o "$TMP/cpu" "$@" > /dev/null 2>&1; awk '{ print $1 + $2 }' "$TMP/cpu"; }
cpu_min() { local m=999999 t; for _ in 1 2 3; do t=$(cpu "$@"); m=$(awk -v a="$m" -v b="$t" 'BEGIN { print (b < a ? b : a) }'); done; echo "$m"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

printf '{"commande":"moteur_pcm22","arguments":{"chemin":"%s"}}\n' "$TMP/source.flac" > "$TMP/pcm22"
printf '{"commande":"moteur_etat","arguments":{}}\n' > "$TMP/rien"
depart=$(meilleure bash -c "\"$BUILD/ulma-pilote\" < \"$TMP/rien\"")
nous=$(meilleure bash -c "\"$BUILD/ulma-pilote\" < \"$TMP/pcm22\"")
nous=$(awk -v a="$nous" -v b="$depart" 'BEGIN { print a - b }')
ff=$(meilleure ffmpeg -nostdin -y -v error -i "$TMP/source.flac" -ar 22050 -f s16le "$TMP/ff.raw")
echo "moteur_pcm22, 5 min de FLAC (départ du pilote de ${depart} s retiré) : ${nous} s ; ffmpeg -ar 22050 -f s16le ${ff} s : ratio $(ratio "$nous" "$ff") (but ≤ 1.0)"
cdepart=$(cpu_min bash -c "\"$BUILD/ulma-pilote\" < \"$TMP/rien\"")
cnous=$(cpu_min bash -c "\"$BUILD/ulma-pilote\" < \"$TMP/pcm22\"")
cnous=$(awk -v a="$cnous" -v b="$cdepart" 'BEGIN { print a - b }')
cff=$(cpu_min ffmpeg -nostdin -y -v error -threads 1 -i "$TMP/source.flac" -ar 22050 -f s16le "$TMP/ff.raw")
echo "moteur_pcm22 en temps CPU : ${cnous} s ; ffmpeg ${cff} s : ratio $(ratio "$cnous" "$cff")"
