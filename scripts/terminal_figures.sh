#!/usr/bin/env bash
# Figures of the real binary in a real terminal (tmux), which no benchmark program can take:
# the time from launch to the start-up screen, beside that of a shell script that prints the
# same line (tmux's own share), and the CPU the program spends while the note editor plays
# ten seconds of music, read from /proc. Run after a build (scripts/bench.sh builds).
set -euo pipefail
cd "$(dirname "$0")/.."
binary=$PWD/build/tunemill
folder=$(mktemp -d)
# tmux on a socket of its own, without the user's ~/.tmux.conf, in a fixed locale.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
trap 'tmx kill-server 2>/dev/null || true; rm -rf "$folder"' EXIT
tmx() { tmux -S "$folder/tmux.socket" -f /dev/null "$@"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Milliseconds from starting `command` in a new window until its screen shows `text`.
time_to_text() {
  local command=$1 text=$2 start
  start=$(date +%s%N)
  tmx new-session -d -s figures -x 80 -y 25 -c "$folder" "$command"
  until tmx capture-pane -p -t figures | grep -qF "$text"; do :; done
  echo $((($(date +%s%N) - start) / 1000000))
  tmx kill-session -t figures
}

median_of_ten() {
  local runs=()
  for _ in 1 2 3 4 5 6 7 8 9 10; do runs+=("$("$@")"); done
  printf '%s\n' "${runs[@]}" | sort -n | sed -n 5p
}

printf '#!/bin/sh\nprintf "press ENTER to continue..."\nsleep 5\n' >"$folder/same-line.sh"
chmod +x "$folder/same-line.sh"
echo "launch to the start-up screen: $(median_of_ten time_to_text "$binary" \
  'press ENTER to continue...') ms (median of 10); a script printing the same line:" \
  "$(median_of_ten time_to_text "$folder/same-line.sh" 'press ENTER to continue...') ms"

# 330 notes (10.2 s) in groups of three, played with ENTER; the sound goes to a file.
wait_for() { until tmx capture-pane -p -t figures | grep -qF "$1"; do sleep 0.01; done; }
python3 -c 'import sys; sys.stdout.buffer.write(bytes(57 + i // 3 % 12 for i in range(330)))' \
  >"$folder/song.ntz"
tmx new-session -d -s figures -x 80 -y 25 -c "$folder" \
  "env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$folder/out.raw $binary"
pid=$(tmx display -p -t figures '#{pane_pid}')
cpu_ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat"; }
wait_for 'press ENTER to continue...'
tmx send-keys -t figures Enter
wait_for 'Do you need instructions'
tmx send-keys -t figures n
wait_for 'Q - Quit'
tmx send-keys -t figures B
wait_for 'Type in filename'
tmx send-keys -t figures -l song.ntz
tmx send-keys -t figures Enter
wait_for 'COMMAND SUMMARY:'
tmx send-keys -t figures Enter
sleep 0.2
ticks_before=$(cpu_ticks)
start=$(now_ms)
sleep 9.5
ticks_after=$(cpu_ticks)
elapsed=$(($(now_ms) - start))
wait_for '[  328]'
awk -v ticks=$((ticks_after - ticks_before)) -v hz="$(getconf CLK_TCK)" -v ms="$elapsed" \
  'BEGIN { printf "CPU while playing: %.2f %% of a core over %d ms (in clock ticks of %d ms)\n",
           ticks / hz * 100000 / ms, ms, 1000 / hz }'
tmx send-keys -t figures Escape
wait_for 'Q - Quit'
tmx send-keys -t figures Q
