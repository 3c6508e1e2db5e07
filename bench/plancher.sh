#!/usr/bin/env bash
# bench/plancher.sh: run under scripts/environnement-test.
# The floor of a web view: the CPU of a bare WebKitGTK window (bench/plancher_webkit.c,
# the program's web view settings, 1280 × 720) showing, one page after the other, what a
# playing player must at least show, against Audacious playing a FLAC with its window
# open, in one run. Pages:
#   statique           nothing changes
#   minuterie          a 10 Hz timer that changes nothing on screen
#   temps              the time text, changed once a second
#   tete_div           + a 2-px play head (a positioned div) moved 5 times a second over a
#                      1542 × 254 waveform canvas
#   tete_canvas        the same head painted into the canvas (the strips of the old and
#                      the new head painted again)
#   tete_canvas_bande  the same strips, each copied by a source rectangle with no clip
#   tete_canvas_plein  the same, the whole canvas painted again
#   spectre            tete_canvas_bande + a 32-bar spectrum canvas (60 × 24) redrawn 10
#                      times a second
# For each: the whole tree (UI, web and network processes) in % of one core over DUREE s
# once it has settled, the ratio to Audacious, and the CPU of one rendering update (the
# page minus the static one, divided by its updates per second; one timer drives every
# change, so the changes of one tick make one update).
# PLANCHER_VARIANTES lists the settings to compare, in turn ("defaut" alone unless given;
# one may come more than once, to see the spread):
#   defaut never ondemand always ondemand_cpu always_cpu sans_dmabuf always_sans_dmabuf
#   fond_opaque fond_transparent rgba sans_defilement_doux sans_cache_page petite
# PLANCHER_PAGES replaces the list of pages.
set -euo pipefail
RACINE=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

: "${ULMA_ENV_ESSAI:?run under scripts/environnement-test}"
DUREE=${ULMA_BENCH_DUREE:-10}
MESURE_NOM=plancher
read -r -a PAGES <<< "${PLANCHER_PAGES:-statique minuterie temps tete_div tete_canvas tete_canvas_bande tete_canvas_plein spectre}"
read -r -a VARIANTES <<< "${PLANCHER_VARIANTES:-defaut}"
declare -A MISES=([statique]=0 [minuterie]=0 [temps]=1 [tete_div]=5 [tete_canvas]=5 [tete_canvas_bande]=5 [tete_canvas_plein]=5 [spectre]=10)

source "$RACINE/bench/mesure_cpu.sh"
trap finir EXIT

TRAVAIL=$(mktemp -d "$ULMA_ENV_ESSAI/plancher.XXXXXX")
SONDE="$TRAVAIL/plancher_webkit"
# shellcheck disable=SC2046
cc -O2 -Wall -o "$SONDE" "$RACINE/bench/plancher_webkit.c" $(pkg-config --cflags --libs webkit2gtk-4.1)

# The environment of a variant, one NAME=value a line.
env_de() {
  case $1 in
    defaut) ;;
    never) echo PLANCHER_ACCELERATION=never ;;
    ondemand) echo PLANCHER_ACCELERATION=ondemand ;;
    always) echo PLANCHER_ACCELERATION=always ;;
    ondemand_cpu) printf '%s\n' PLANCHER_ACCELERATION=ondemand WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 ;;
    always_cpu) printf '%s\n' PLANCHER_ACCELERATION=always WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 ;;
    sans_dmabuf) echo WEBKIT_DISABLE_DMABUF_RENDERER=1 ;;
    always_sans_dmabuf) printf '%s\n' PLANCHER_ACCELERATION=always WEBKIT_DISABLE_DMABUF_RENDERER=1 ;;
    fond_opaque) echo 'PLANCHER_FOND=#16181c' ;;
    fond_transparent) echo 'PLANCHER_FOND=rgba(0,0,0,0)' ;;
    rgba) echo PLANCHER_RGBA=1 ;;
    sans_defilement_doux) echo PLANCHER_DEFILEMENT_DOUX=0 ;;
    sans_cache_page) echo PLANCHER_CACHE_PAGE=0 ;;
    petite) printf '%s\n' PLANCHER_LARGEUR=640 PLANCHER_HAUTEUR=360 ;;
    *) echo "plancher: unknown variant $1" >&2; return 1 ;;
  esac
}
for v in "${VARIANTES[@]}"; do env_de "$v" >/dev/null; done

# --- Audacious, its window open, playing a FLAC -------------------------------------
DOSSIER="$TRAVAIL/musique"
mkdir -p "$DOSSIER"
FLAC="$DOSSIER/sinus.flac"
sox -n -r 44100 -c 2 -b 16 "$FLAC" synth 120 sine 440 vol 0.3
# Audacious's ticks over DUREE s, into AUDACIOUS.
audacious_ici() {
  local m
  mesurer_audacious "$FLAC"
  m=$MESURE_AUDACIOUS
  echo "plancher: Audacious $(pourcent "${m%% *}") % of a core (${m#* }), over ${DUREE} s" >&2
  AUDACIOUS=${m%% *}
}
audacious_ici
a=$AUDACIOUS

# --- the bare web view, page after page -------------------------------------------------
declare -A TOTAL
for k in "${!VARIANTES[@]}"; do
  v=${VARIANTES[k]}
  mapfile -t vars < <(env_de "$v")
  sortie="$TRAVAIL/sortie.$v"
  : > "$sortie"
  env ${vars[@]+"${vars[@]}"} "$SONDE" "${PAGES[@]}" > "$sortie" 2> "$TRAVAIL/erreurs.$v" &
  sonde=$!
  LANCES+=("$sonde")
  for i in "${!PAGES[@]}"; do
    page=${PAGES[i]}
    for n in $(seq 600); do
      grep -qx "page $page" "$sortie" && break
      kill -0 "$sonde" 2>/dev/null || { echo "plancher: the probe ended ($v):" >&2; cat "$TRAVAIL/erreurs.$v" >&2; exit 1; }
      sleep 0.1
    done
    grep -qx "page $page" "$sortie" || { echo "plancher: page $page did not load within 60 s ($v)" >&2; exit 1; }
    attendre_calme "$sonde"
    m=$(mesurer "$sonde")
    TOTAL[$k,$page]=${m%% *}
    echo "plancher: [$v] $page $(pourcent "${m%% *}") % (${m#* })" >&2
    kill -USR1 "$sonde"
  done
  wait "$sonde" 2>/dev/null || true
done

# Several variants take minutes: Audacious is measured again after them, and the mean
# of both is the anchor.
if ((${#VARIANTES[@]} > 1)); then
  audacious_ici
  a=$(((a + AUDACIOUS) / 2))
fi

# --- the table ------------------------------------------------------------------------
echo "plancher: % of a core over ${DUREE} s, ratio to Audacious ($(pourcent "$a") %), CPU per rendering update; load $(cut -d' ' -f1-3 /proc/loadavg)"
for k in "${!VARIANTES[@]}"; do
  v=${VARIANTES[k]}
  base=${TOTAL[$k,statique]:-}
  for page in "${PAGES[@]}"; do
    t=${TOTAL[$k,$page]}
    awk -v v="$v" -v p="$page" -v t="$t" -v a="$a" -v b="$base" -v m="${MISES[$page]}" -v h="$TIC" -v s="$DUREE" 'BEGIN {
      pc = 100 * t / h / s
      r = a > 0 ? sprintf("%.1f", t / a) : "-"
      u = "-"
      if (b != "" && m > 0) u = sprintf("%.2f ms (%d/s)", 1000 * (t - b) / h / s / m, m)
      printf "plancher: %-12s %-18s %6.2f %%  x %-6s  per update %s\n", v, p, pc, r, u
    }'
  done
done
