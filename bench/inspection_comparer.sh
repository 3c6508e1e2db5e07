#!/usr/bin/env bash
# bench/inspection_comparer.sh [BUILD]
# The inspection report (`metadonnees_detail`) of 500 mixed files (WAV, MP3, FLAC, Ogg,
# M4A, AIFF, CAF, WavPack-free: what ffmpeg writes) through the test driver, against
# `mediainfo --Output=JSON` on the same files (one run) and
# `ffprobe -show_format -show_streams` (one run a file, as it takes one input). Printed
# as ratios of wall and of CPU time (ours / anchor; below 1 is faster). BUILD holds ulma-pilote
# (default build).
set -euo pipefail
RACINE=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:-$RACINE/build}
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
mkdir -p "$TMP/f"
modeles=()
for spec in "wav:" "mp3:-id3v2_version 3" "flac:" "ogg:-c:a libvorbis" "m4a:" "aiff:" "caf:-c:a alac"; do
  ext=${spec%%:*}
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=f=440:d=20:r=44100" -ac 2 ${spec#*:} \
    -metadata title="Titre $ext" -metadata artist=Ulma "$TMP/modele.$ext"
  modeles+=("$TMP/modele.$ext")
done
for i in $(seq 0 499); do
  m=${modeles[$((i % ${#modeles[@]}))]}
  cp "$m" "$TMP/f/$i.${m##*.}"
done
ls "$TMP"/f/* > "$TMP/liste"
while read -r f; do printf '{"commande":"metadonnees_detail","arguments":{"chemin":"%s"}}\n' "$f"; done < "$TMP/liste" > "$TMP/requetes"

# Wall seconds, then CPU seconds (user + system of the command and its children), of "$@".
mesure() {
  local t0 t1
  t0=$(date +%s.%N)
  /usr/bin/time -f '%U %S' -o "$TMP/cpu" "$@" > /dev/null 2>&1
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" '{ printf "%.3f %.3f\n", b - a, $1 + $2 }' "$TMP/cpu"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# One warm-up pass each, so that all three read from the page cache.
"$BUILD/ulma-pilote" < "$TMP/requetes" > /dev/null
read -r nous nous_cpu < <(mesure bash -c "\"$BUILD/ulma-pilote\" < \"$TMP/requetes\"")
read -r mi mi_cpu < <(mesure bash -c "xargs -a \"$TMP/liste\" -d '\n' mediainfo --Output=JSON")
read -r fp fp_cpu < <(mesure bash -c "while read -r f; do ffprobe -v error -show_format -show_streams \"\$f\"; done < \"$TMP/liste\"")
echo "metadonnees_detail, 500 fichiers : ${nous} s, CPU ${nous_cpu} s"
echo "  mediainfo --Output=JSON            : ${mi} s, CPU ${mi_cpu} s -> nous / mediainfo = $(ratio "$nous" "$mi"), en CPU $(ratio "$nous_cpu" "$mi_cpu") (objectif < 1)"
echo "  ffprobe -show_format -show_streams : ${fp} s, CPU ${fp_cpu} s -> nous / ffprobe = $(ratio "$nous" "$fp"), en CPU $(ratio "$nous_cpu" "$fp_cpu") (objectif < 1)"
