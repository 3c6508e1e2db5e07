#!/usr/bin/env bash
# bench/moteur_comparer.sh [BUILD]
# The engine against its anchors, printed as ratios (ours / anchor; below 1 is better):
#   1. decoding and resampling a 10-minute 44.1 kHz FLAC to 48 kHz, against
#      `ffmpeg -i F -ar 48000 -f f32le -y /dev/null`;
#   2. CPU time and peak memory while playing that file for 30 s through the sound
#      server, against `mpv --no-video` on the same server (skipped without mpv); then
#      CPU time playing a 5.1 FLAC for 30 s with everything on (listening mode, -20 dB,
#      crossfeed, gain, track normalisation, the 5.1 down-mix), against
#      `mpv --no-video --af=loudnorm` on the same file and server;
#   3. the render step per 1,024-frame block, as a share of the block's duration, alone,
#      with the recording tap on (and against the step without it), and with the whole
#      listening chain, a normalisation glide and a 5.1 down-mix;
#   4. the loudness of that file (integrated loudness and true peak) against
#      `ffmpeg -af ebur128=peak=true`: CPU time ratio and the two results; then against
#      libebur128 (what loudgain measures with) fed by ffmpeg's decoding, when its
#      development files are installed.
# BUILD is a build folder configured with -DULMA_BENCH=ON (default build-bench). Run it
# under scripts/environnement-test for 2.
set -euo pipefail
RACINE=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:-$RACINE/build-bench}
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
F=$TMP/dix_minutes.flac
ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=600" \
  -f lavfi -i "anoisesrc=r=44100:d=600:a=0.1" -filter_complex amerge -ac 2 -y "$F"

secondes() { /usr/bin/time -f "%e %U %S %M" "$@" 2> "$TMP/temps" >/dev/null; tail -1 "$TMP/temps"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

read -r _ u s _ < <(secondes env ULMA_BENCH_FLAC="$F" "$BUILD/moteur_bench" --benchmark_filter=decodage_48k)
nous=$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')
read -r _ u s _ < <(secondes ffmpeg -nostdin -loglevel error -i "$F" -ar 48000 -f f32le -y /dev/null)
eux=$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')
echo "décodage + rééchantillonnage 48 kHz : ${nous} s CPU contre ffmpeg ${eux} s : ratio $(ratio "$nous" "$eux")"

if pactl info >/dev/null 2>&1; then
  jouer() {
    { echo "{\"commande\":\"moteur_charger\",\"arguments\":{\"chemin\":\"$F\"}}"
      echo '{"commande":"moteur_lire"}'; sleep 30; } | "$BUILD/ulma-pilote"
  }
  export -f jouer; export F BUILD
  read -r _ u s m < <(secondes bash -c jouer)
  nous_cpu=$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }'); nous_mem=$m
  if command -v mpv >/dev/null; then
    read -r _ u s m < <(secondes timeout 30 mpv --no-video --no-terminal --ao=pulse "$F" || true)
    eux_cpu=$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }'); eux_mem=$m
    echo "lecture 30 s : CPU ${nous_cpu} s contre mpv ${eux_cpu} s (ratio $(ratio "$nous_cpu" "$eux_cpu")), " \
         "mémoire ${nous_mem} Kio contre ${eux_mem} Kio (ratio $(ratio "$nous_mem" "$eux_mem"))"
  else
    echo "lecture 30 s : CPU ${nous_cpu} s, mémoire ${nous_mem} Kio (mpv absent : pas de comparaison)"
  fi
  F51=$TMP/cinq_un.flac
  ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=40" \
    -f lavfi -i "anoisesrc=r=48000:d=40:a=0.1" -filter_complex "amerge,pan=5.1|FL=c0|FR=c1|FC=c0|LFE=c1|BL=c0|BR=c1" \
    -y "$F51"
  jouer_tout() {
    { echo '{"commande":"moteur_ecoute","arguments":{"mode":"mono","attenuation":true,"crossfeed":true,"gain":3}}'
      echo '{"commande":"moteur_normalisation","arguments":{"actif":true,"cible":-18,"album":false}}'
      echo "{\"commande\":\"moteur_charger\",\"arguments\":{\"chemin\":\"$F51\"}}"
      echo '{"commande":"moteur_lire"}'; sleep 30; } | "$BUILD/ulma-pilote"
  }
  export -f jouer_tout; export F51
  read -r _ u s _ < <(secondes bash -c jouer_tout)
  nous_cpu=$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')
  if command -v mpv >/dev/null; then
    read -r _ u s _ < <(secondes timeout 30 mpv --no-video --no-terminal --ao=pulse --af=loudnorm "$F51" || true)
    eux_cpu=$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')
    echo "lecture 30 s, 5.1, tout activé : CPU ${nous_cpu} s contre mpv --af=loudnorm ${eux_cpu} s (ratio $(ratio "$nous_cpu" "$eux_cpu"), objectif : moins de 1)"
  else
    echo "lecture 30 s, 5.1, tout activé : CPU ${nous_cpu} s (mpv absent : pas de comparaison)"
  fi
else
  echo "lecture 30 s : aucun serveur de son (lancer sous scripts/environnement-test)"
fi

"$BUILD/moteur_bench" --benchmark_filter=rendu_bloc 2>/dev/null | awk '$1 == "rendu_bloc" {
  f = ($5 == "us") ? 1e3 : ($5 == "ms") ? 1e6 : 1; ns = $4 * f
  printf "rendu d'\''un bloc de 1 024 images : %.0f ns CPU, %.3f %% de la durée du bloc (objectif : moins de 2 %%)\n", ns, 100 * ns / (1024 / 48000 * 1e9) }'
"$BUILD/moteur_bench" --benchmark_filter='^rendu_bloc(_avec_prise)?$' 2>/dev/null | awk '
  { f = ($5 == "us") ? 1e3 : ($5 == "ms") ? 1e6 : 1 }
  $1 == "rendu_bloc" { seul = $4 * f } $1 == "rendu_bloc_avec_prise" { prise = $4 * f }
  END { if (seul > 0 && prise > 0) printf "rendu d'\''un bloc, prise d'\''enregistrement active : %.0f ns CPU, %.3f %% de la durée du bloc (objectif : moins de 2 %%) ; ratio %.2f du rendu sans la prise\n", prise, 100 * prise / (1024 / 48000 * 1e9), prise / seul }'
"$BUILD/moteur_bench" --benchmark_filter=rendu_bloc_chaine_complete 2>/dev/null | awk '$1 == "rendu_bloc_chaine_complete" {
  f = ($5 == "us") ? 1e3 : ($5 == "ms") ? 1e6 : 1; ns = $4 * f
  printf "rendu d'\''un bloc, chaîne d'\''écoute complète + glissement de normalisation + réduction 5.1 : %.0f ns CPU, %.3f %% de la durée du bloc (objectif : moins de 2 %%)\n", ns, 100 * ns / (1024 / 48000 * 1e9) }'

/usr/bin/time -f "%U %S" -o "$TMP/temps_sonie" env ULMA_BENCH_FLAC="$F" "$BUILD/moteur_bench" \
  --benchmark_filter=sonie_fichier --benchmark_format=json > "$TMP/sonie.json"
read -r u s < "$TMP/temps_sonie"
nous=$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')
nous_lufs=$(python3 -c 'import json,sys; b=json.load(open(sys.argv[1]))["benchmarks"][0]; print("%.2f %.2f" % (b["lufs"], b["crete"]))' "$TMP/sonie.json")
/usr/bin/time -f "%U %S" -o "$TMP/temps_ffmpeg" ffmpeg -nostdin -nostats -i "$F" -af ebur128=peak=true -f null - 2> "$TMP/ffmpeg.txt"
read -r u s < <(tail -1 "$TMP/temps_ffmpeg")
eux=$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')
eux_lufs=$(awk '/Summary:/ { r = 1 } r && $1 == "I:" { i = $2 } r && $1 == "Peak:" { p = $2 } END { print i, p }' "$TMP/ffmpeg.txt")
echo "sonie d'un FLAC de 10 min : ${nous} s CPU contre ffmpeg ebur128 ${eux} s : ratio $(ratio "$nous" "$eux") (objectif : 0,5 au plus) ; LUFS et crête dBTP : nous ${nous_lufs}, ffmpeg ${eux_lufs}"

if pkg-config --exists libebur128 2>/dev/null; then
  cat > "$TMP/eb.c" <<'FIN'
#include <ebur128.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
/* Interleaved stereo 32-bit floats on standard input at the rate argv[1]. */
int main(int argc, char** argv) {
  ebur128_state* st = ebur128_init(2, (unsigned long)atol(argv[1]), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
  static float b[16384];
  size_t n;
  while ((n = fread(b, sizeof b[0], 16384, stdin)) > 0) ebur128_add_frames_float(st, b, n / 2);
  double i, p0, p1;
  ebur128_loudness_global(st, &i);
  ebur128_true_peak(st, 0, &p0);
  ebur128_true_peak(st, 1, &p1);
  printf("%.2f %.2f\n", i, 20 * log10(fmax(p0, p1)));
  return 0;
}
FIN
  if cc -O2 "$TMP/eb.c" -o "$TMP/eb" $(pkg-config --cflags --libs libebur128) -lm; then
    export F TMP
    /usr/bin/time -f "%U %S" -o "$TMP/temps_eb" bash -c 'ffmpeg -nostdin -loglevel error -i "$F" -f f32le -ac 2 - | "$TMP/eb" 44100 > "$TMP/eb.txt"'
    read -r u s < <(tail -1 "$TMP/temps_eb")
    eux=$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')
    echo "sonie d'un FLAC de 10 min : ${nous} s CPU contre libebur128 (décodage ffmpeg compris) ${eux} s : ratio $(ratio "$nous" "$eux") (objectif : 0,5 au plus) ; LUFS et crête dBTP : nous ${nous_lufs}, libebur128 $(cat "$TMP/eb.txt")"
  fi
fi
