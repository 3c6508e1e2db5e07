# shellcheck shell=bash
# bench/mesure_cpu.sh: sourced by the CPU benchmarks (cpu_lecture.sh, plancher.sh).
# Measures the CPU of a process and all its descendants (a web view's UI, web and network
# processes) in clock ticks, waits for a PulseAudio stream of a process to play and for a
# tree to settle. The caller sets DUREE (seconds measured) and MESURE_NOM (the prefix of
# the lines written to standard error), and traps EXIT to `finir`, which ends every pid
# it put in LANCES.
TIC=$(getconf CLK_TCK)
LANCES=()
finir() {
  local pid
  for pid in "${LANCES[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  sleep 1
  for pid in "${LANCES[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
}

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
    sort -rn | head -12 | sed "s/^/$MESURE_NOM:   $(cat /proc/"$racine"/comm 2>/dev/null) thread % /" >&2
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
  echo "$MESURE_NOM: $1 never settled; measured anyway" >&2
}

# Audacious playing $1 with its window open, measured as `mesurer` does once it settles,
# then closed; what `mesurer` prints goes into MESURE_AUDACIOUS (not run in a subshell, so
# that the anchor is in LANCES for the exit trap).
mesurer_audacious() {
  local anchor m
  audacious "$1" >/dev/null 2>&1 &
  anchor=$!
  LANCES+=("$anchor")
  attendre_flux "$anchor"
  attendre_calme "$anchor"
  m=$(mesurer "$anchor")
  kill -TERM "$anchor" 2>/dev/null || true
  wait "$anchor" 2>/dev/null || true
  MESURE_AUDACIOUS=$m
}
