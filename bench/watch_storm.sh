#!/usr/bin/env bash
# 10,000 folders watched by the inotify watcher (watch_storm) and by inotifywait -r -m (package
# inotify-tools): time to set the watches (inotifywait: to its "Watches established." line), and
# time from the first of 10,000 new files (one per folder, written as fast as possible) to the
# last event received (the same writer program on both sides). Median of three runs each; prints the figures and both ratios.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${STROVAN_BENCH_BUILD_DIR:-$root/build/bench-release}"
if [ ! -x "$build/bench/watch_storm" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DSTROVAN_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j4 --target watch_storm >/dev/null
fi
command -v inotifywait >/dev/null || { echo "installing inotify-tools" >&2; sudo apt-get install -y inotify-tools >&2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folders=10000
median() { sort -n | sed -n 2p; }
fresh_tree() {
  rm -rf "$work/tree"
  "$build/bench/watch_storm" --make-tree="$work/tree" --folders=$folders
}
write_files() { "$build/bench/watch_storm" --write="$work/tree" --folders=$folders; }

ours_watch=""; ours_storm=""; stalls=""
for _ in 1 2 3; do
  fresh_tree
  line=$("$build/bench/watch_storm" --root="$work/tree" --folders=$folders)
  ours_watch="$ours_watch $(sed -E 's/.* set in ([0-9]+) ms.*/\1/' <<<"$line")"
  ours_storm="$ours_storm $(sed -E 's/.*last event ([0-9]+) ms.*/\1/' <<<"$line")"
  stalls="$stalls $(sed -E 's/.*stall ([0-9]+) ms.*/\1/' <<<"$line")"
done

peer_watch=""; peer_storm=""
for _ in 1 2 3; do
  fresh_tree
  rm -f "$work/events" "$work/err"
  start=$(date +%s%N)
  inotifywait -r -m -e create,delete,close_write,moved_from,moved_to "$work/tree" >"$work/events" 2>"$work/err" &
  pid=$!
  until grep -q "Watches established." "$work/err"; do sleep 0.005; done
  ready=$(date +%s%N)
  peer_watch="$peer_watch $(( (ready - start) / 1000000 ))"
  start=$(date +%s%N)
  write_files
  until [ "$(grep -c ' CREATE IMG.jpg' "$work/events" || true)" -ge $folders ]; do sleep 0.005; done
  done_at=$(date +%s%N)
  kill $pid; wait $pid 2>/dev/null || true
  peer_storm="$peer_storm $(( (done_at - start) / 1000000 ))"
done

ow=$(printf '%s\n' $ours_watch | median); os=$(printf '%s\n' $ours_storm | median)
pw=$(printf '%s\n' $peer_watch | median); ps=$(printf '%s\n' $peer_storm | median)
st=$(printf '%s\n' $stalls | median)
echo "setting $folders watches: ours ${ow} ms, inotifywait ${pw} ms"
echo "$folders new files to the last event: ours ${os} ms, inotifywait ${ps} ms (longest main-thread stall ${st} ms)"
awk -v a="$ow" -v b="$pw" -v c="$os" -v d="$ps" \
  'BEGIN { printf "ratios (ours / inotifywait): watches %.2f, storm %.2f\n", a / (b > 0 ? b : 1), c / (d > 0 ? d : 1) }'
