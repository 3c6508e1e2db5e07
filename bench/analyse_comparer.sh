#!/usr/bin/env bash
# bench/analyse_comparer.sh: the music analysis against its peers on a generated set with a
# known truth (see bench/analyse_comparer.mjs). Installs what is missing: FluidSynth, the
# csound General MIDI SoundFont (never used by the training), aubio-tools, bpm-tools, sox,
# and essentia.js (AGPL-3.0) into build-bench/essentia only: it is never part of the page.
# ULMA_BENCH_PIECES=N sets the number of pieces (40).
set -euo pipefail
RACINE=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
manque=()
for p in fluidsynth:fluidsynth aubiotrack:aubio-tools bpm:bpm-tools sox:sox; do
  command -v "${p%%:*}" >/dev/null 2>&1 || manque+=("${p#*:}")
done
[[ -f /usr/share/sounds/sf2/sf_GMbank.sf2 ]] || manque+=(csound-soundfont)
if ((${#manque[@]})); then
  apt_="apt-get"; [ "$(id -u)" -eq 0 ] || apt_="sudo apt-get"
  DEBIAN_FRONTEND=noninteractive $apt_ install -y -qq --no-install-recommends "${manque[@]}"
fi
E="$RACINE/build-bench/essentia"
if [[ ! -d $E/node_modules/essentia.js ]]; then
  mkdir -p "$E"
  [[ -f $E/package.json ]] || echo '{ "name": "banc-essentia", "private": true }' >"$E/package.json"
  (cd "$E" && npm install --no-audit --no-fund --silent essentia.js@0.1.3)
fi
[[ -d $RACINE/site/node_modules/@swc/core ]] || (cd "$RACINE/site" && npm ci --silent)
exec node "$RACINE/bench/analyse_comparer.mjs"
