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
DOSSIER="$HOME/Music/bench-cpu"
FLAC="$DOSSIER/sinus.flac"
rm -rf "$DOSSIER"
mkdir -p "$DOSSIER"
sox -n -r 44100 -c 2 -b 16 "$FLAC" synth 120 sine 440 vol 0.3

TIC=$(getconf CLK_TCK)
LANCES=()
finir() {
  local pid
  for pid in "${LANCES[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  sleep 1
  for pid in "${LANCES[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
}
trap finir EXIT

# The pid and every descendant of it.
arbre() {
  local p=$1 e
  echo "$p"
  for e in $(cat /proc/"$p"/task/*/children 2>/dev/null); do arbre "$e"; done
}

# utime + stime of a process, in clock ticks (0 once it is gone).
tics() {
  local stat
  stat=$(cat /proc/"$1"/stat 2>/dev/null) || { echo 0; return; }
  stat=${stat##*) }
  set -- $stat
  echo $((${12} + ${13}))
}

# Waits until a PulseAudio stream of process $1 plays (not corked), at most 30 s.
attendre_flux() {
  local pid=$1 n
  for n in $(seq 300); do
    if pactl list sink-inputs 2>/dev/null | awk -v p="$pid" '
        /^Sink Input/ { corked = "" }
        /Corked:/ { corked = $2 }
        /application.process.id/ { gsub(/"/, "", $3); if ($3 == p && corked == "no") ok = 1 }
        END { exit ok ? 0 : 1 }'; then
      return 0
    fi
    sleep 0.1
  done
  echo "no stream of $pid plays" >&2
  return 1
}

# Every thread of the tree of $1 as "ticks process/thread" (a thread's number suffix dropped).
fils() {
  local p t
  for p in $(arbre "$1"); do
    for t in /proc/"$p"/task/*; do
      echo "$(tics "${t#/proc/}") $(cat /proc/"$p"/comm 2>/dev/null)/$(sed 's/[-0-9]*$//' "$t"/comm 2>/dev/null)"
    done
  done
}

# Measures the CPU of the tree of $1 over $DUREE s: prints "total name=share…", and on
# standard error the threads that took the most, by kind.
mesurer() {
  local racine=$1 p
  declare -A avant noms
  local pids fils_avant t0 t1
  pids=$(arbre "$racine")
  for p in $pids; do noms[$p]=$(cat /proc/"$p"/comm 2>/dev/null || echo "?"); done
  # Reading every thread takes seconds on a loaded machine: the threads are read before
  # and after, outside the measured window, and their shares are taken over the time
  # between the two readings; the totals are read right around the window itself.
  t0=$EPOCHREALTIME
  fils_avant=$(fils "$racine")
  for p in $pids; do avant[$p]=$(tics "$p"); done
  sleep "$DUREE"
  local total=0 detail="" d
  for p in $pids; do
    d=$(($(tics "$p") - ${avant[$p]}))
    ((d < 0)) && d=0
    total=$((total + d))
    detail+=" ${noms[$p]}=$(awk -v t="$d" -v h="$TIC" -v s="$DUREE" 'BEGIN { printf "%.2f%%", 100 * t / h / s }')"
  done
  local apres
  apres=$(fils "$racine")
  t1=$EPOCHREALTIME
  { echo "$fils_avant" | sed 's/^/- /'; echo "$apres"; } | awk -v h="$TIC" -v s="$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" '
    $1 == "-" { a[$3] += $2; next } { b[$2] += $1 }
    END { for (k in b) if (b[k] - a[k] > 0) printf "%.2f %s\n", 100 * (b[k] - a[k]) / h / s, k }' |
    sort -rn | head -12 | sed "s/^/cpu_lecture:   $(cat /proc/"$racine"/comm 2>/dev/null) thread % /" >&2
  echo "$total$detail"
}

pourcent() { awk -v t="$1" -v h="$TIC" -v s="$DUREE" 'BEGIN { printf "%.2f", 100 * t / h / s }'; }

# CPU ticks of the tree of $1.
tics_arbre() {
  local p n=0
  for p in $(arbre "$1"); do n=$((n + $(tics "$p"))); done
  echo "$n"
}

# Waits, at most 60 s, until the tree of $1 uses a steady share of the CPU: three seconds in
# a row within a tenth of a core and a fifth of each other. The start-up's own work (the
# page's first layout and compilation, the folder's list and tags, the peaks) is then
# over, which a loaded machine makes long; the drawing of a playing track goes on.
attendre_calme() {
  local avant apres d prec=-1 calmes=0 n
  avant=$(tics_arbre "$1")
  for n in $(seq 60); do
    sleep 1
    apres=$(tics_arbre "$1")
    d=$((apres - avant))
    if ((prec >= 0)) && (((d - prec) * (d - prec) * 25 <= (d + prec) * (d + prec) || (d - prec) * (d - prec) * 100 <= TIC * TIC)); then
      calmes=$((calmes + 1))
    else
      calmes=0
    fi
    prec=$d
    avant=$apres
    ((calmes >= 3)) && return 0
  done
  echo "cpu_lecture: $1 never settled; measured anyway" >&2
}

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
audacious "$FLAC" >/dev/null 2>&1 &
anchor=$!
LANCES+=("$anchor")
attendre_flux "$anchor"
attendre_calme "$anchor"
mesure_aud=$(mesurer "$anchor")

u=${mesure_ulma%% *}
a=${mesure_aud%% *}
echo "cpu_lecture: program $(pourcent "$u") % of a core (${mesure_ulma#* }), Audacious $(pourcent "$a") % (${mesure_aud#* }), over ${DUREE} s"
awk -v u="$u" -v a="$a" 'BEGIN { if (a > 0) printf "cpu_lecture: ratio program / Audacious = %.2f\n", u / a; else print "cpu_lecture: Audacious used no measurable CPU" }'
