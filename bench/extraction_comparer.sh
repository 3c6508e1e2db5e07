#!/usr/bin/env bash
# bench/extraction_comparer.sh [BUILD]
# Extracting 5 minutes of a FLAC (44.1 kHz stereo 16-bit) to 48 kHz 24-bit WAV through
# the test driver (`extraction_extraire`), against `ffmpeg -ss -t -ar 48000 -c:a
# pcm_s24le` and `sox … trim … rate 48000`; then the peaks of a whole 10-minute track at
# n = 8192 (`extraction_cretes`, warm) against the 100 ms goal and a whole decode by
# ffmpeg. Wall-time ratios (ours / anchor; below 1 is faster), best of three runs each;
# the peaks also in CPU time, whole and one part alone.
# BUILD holds ulma-pilote (default build).
set -euo pipefail
RACINE=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:-$RACINE/build}
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
sox -n -r 44100 -c 2 -b 16 "$TMP/source.flac" synth 600 pinknoise vol 0.5
mkdir -p "$TMP/sortie"

mesure() { local t0 t1; t0=$(date +%s.%N); "$@" > /dev/null 2>&1; t1=$(date +%s.%N); awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'; }
meilleure() { local m=999999 t; for _ in 1 2 3; do t=$(mesure "$@"); m=$(awk -v a="$m" -v b="$t" 'BEGIN { print (b < a ? b : a) }'); done; echo "$m"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

printf '{"commande":"extraction_extraire","arguments":{"chemin":"%s","debut":60,"fin":360,"options":{"freq":48000,"bits":24},"vers":"%s"}}\n' \
  "$TMP/source.flac" "$TMP/sortie" > "$TMP/extraire"
printf '{"commande":"moteur_etat","arguments":{}}\n' > "$TMP/rien"
nous_extraire() { rm -f "$TMP"/sortie/*; "$BUILD/ulma-pilote" < "$TMP/extraire"; }
depart=$(meilleure bash -c "\"$BUILD/ulma-pilote\" < \"$TMP/rien\"")
nous=$(meilleure nous_extraire)
nous=$(awk -v a="$nous" -v b="$depart" 'BEGIN { print a - b }')
ff=$(meilleure ffmpeg -nostdin -y -v error -ss 60 -t 300 -i "$TMP/source.flac" -ar 48000 -c:a pcm_s24le "$TMP/ff.wav")
sx=$(meilleure sox "$TMP/source.flac" -b 24 "$TMP/sox.wav" trim 60 300 rate 48000)
echo "extraction_extraire, 5 min de FLAC vers 48 kHz/24 bits (départ du pilote de ${depart} s retiré) : ${nous} s ; ffmpeg ${ff} s : ratio $(ratio "$nous" "$ff") ; sox trim rate ${sx} s : ratio $(ratio "$nous" "$sx")"

# The same extraction in CPU time (all threads), the driver's start taken off, against
# ffmpeg's (the goal: at most 1.0 times its CPU).
cpu_x() { /usr/bin/time -f '%U %S' -o "$TMP/cpu_x" "$@" > /dev/null 2>&1; awk '{ print $1 + $2 }' "$TMP/cpu_x"; }
cpu_x_min() { local m=999999 t; for _ in 1 2 3; do t=$(cpu_x "$@"); m=$(awk -v a="$m" -v b="$t" 'BEGIN { print (b < a ? b : a) }'); done; echo "$m"; }
cdepart=$(cpu_x_min bash -c "\"$BUILD/ulma-pilote\" < \"$TMP/rien\"")
cnous=$(cpu_x_min bash -c "rm -f \"$TMP\"/sortie/*; \"$BUILD/ulma-pilote\" < \"$TMP/extraire\"")
cnous=$(awk -v a="$cnous" -v b="$cdepart" 'BEGIN { print a - b }')
cff_x=$(cpu_x_min ffmpeg -nostdin -y -v error -ss 60 -t 300 -i "$TMP/source.flac" -ar 48000 -c:a pcm_s24le "$TMP/ff.wav")
echo "extraction_extraire en temps CPU (départ du pilote de ${cdepart} s retiré) : ${cnous} s ; ffmpeg ${cff_x} s : ratio $(ratio "$cnous" "$cff_x") (but : au plus 1,0)"

# Peaks: one request warms the driver, four more are timed (per request: the difference
# over four, which keeps the load's noise on the driver's start from swamping it). Anchors:
# the 100 ms goal, and ffmpeg decoding the whole track to nothing.
printf '{"commande":"extraction_cretes","arguments":{"chemin":"%s","debut":0,"fin":600,"n":8192}}\n' "$TMP/source.flac" > "$TMP/cretes"
cat "$TMP/cretes" "$TMP/cretes" "$TMP/cretes" "$TMP/cretes" "$TMP/cretes" > "$TMP/cretes5"
un=$(meilleure bash -c "\"$BUILD/ulma-pilote\" < \"$TMP/cretes\"")
cinq=$(meilleure bash -c "\"$BUILD/ulma-pilote\" < \"$TMP/cretes5\"")
cretes=$(awk -v a="$cinq" -v b="$un" 'BEGIN { print (a - b) / 4 }')
ffd=$(meilleure ffmpeg -nostdin -v error -i "$TMP/source.flac" -f null -)
echo "extraction_cretes, piste de 10 min, n = 8192, à chaud : $(awk -v a="$cretes" 'BEGIN { printf "%.0f", a * 1000 }') ms : ratio $(ratio "$cretes" 0.1) du but de 100 ms ; ffmpeg décodant toute la piste ${ffd} s : ratio $(ratio "$cretes" "$ffd")"
# The same under SCHED_FIFO when this user may ask for it (root): the request's threads
# take their cores from other work, as on a machine with nothing else running.
if chrt -f 1 true 2>/dev/null; then
  fun=$(meilleure chrt -f 1 bash -c "\"$BUILD/ulma-pilote\" < \"$TMP/cretes\"")
  fcinq=$(meilleure chrt -f 1 bash -c "\"$BUILD/ulma-pilote\" < \"$TMP/cretes5\"")
  fifo=$(awk -v a="$fcinq" -v b="$fun" 'BEGIN { print (a - b) / 4 }')
  echo "extraction_cretes, piste de 10 min, à chaud, sous chrt -f 1 : $(awk -v a="$fifo" 'BEGIN { printf "%.0f", a * 1000 }') ms : ratio $(ratio "$fifo" 0.1) du but de 100 ms"
fi
# The same in CPU time (all threads; a loaded machine leaves it as it is): the work the
# wall time above divides among the cores, against ffmpeg's single-threaded decode.
cpu() { /usr/bin/time -f '%U %S' -o "$TMP/cpu" "$@" > /dev/null 2>&1; awk '{ print $1 + $2 }' "$TMP/cpu"; }
cpu_min() { local m=999999 t; for _ in 1 2 3; do t=$(cpu "$@"); m=$(awk -v a="$m" -v b="$t" 'BEGIN { print (b < a ? b : a) }'); done; echo "$m"; }
cun=$(cpu_min bash -c "\"$BUILD/ulma-pilote\" < \"$TMP/cretes\"")
ccinq=$(cpu_min bash -c "\"$BUILD/ulma-pilote\" < \"$TMP/cretes5\"")
ccretes=$(awk -v a="$ccinq" -v b="$cun" 'BEGIN { print (a - b) / 4 }')
cff=$(cpu_min ffmpeg -nostdin -v error -threads 1 -i "$TMP/source.flac" -f null -)
echo "extraction_cretes en temps CPU : ${ccretes} s ; ffmpeg -threads 1 décodant toute la piste ${cff} s : ratio $(ratio "$ccretes" "$cff")"
# The wall time a machine with nothing else running would give: the range is cut into
# as many parts as there are cores (eight at most), each decoded on its own thread, so
# the request lasts about as long as one part alone. An eighth of the track (75 s, which
# one thread walks), warm, in CPU time (four requests after a first one, per request),
# scaled to one part of the count this machine gives (its opening of a decoder included).
parts=$(( $(nproc) < 8 ? $(nproc) : 8 ))
printf '{"commande":"extraction_cretes","arguments":{"chemin":"%s","debut":0,"fin":75,"n":8192}}\n' "$TMP/source.flac" > "$TMP/part"
cat "$TMP/part" "$TMP/part" "$TMP/part" "$TMP/part" "$TMP/part" > "$TMP/part5"
pun=$(cpu_min bash -c "\"$BUILD/ulma-pilote\" < \"$TMP/part\"")
pcinq=$(cpu_min bash -c "\"$BUILD/ulma-pilote\" < \"$TMP/part5\"")
part=$(awk -v a="$pcinq" -v b="$pun" -v p="$parts" 'BEGIN { print (a - b) / 4 * 8 / p }')
echo "extraction_cretes, une part seule (1/${parts} de la piste, un fil) en temps CPU : $(awk -v a="$part" 'BEGIN { printf "%.0f", a * 1000 }') ms : la durée attendue des ${parts} parts sur une machine sans autre charge, ratio $(ratio "$part" 0.1) du but de 100 ms"
