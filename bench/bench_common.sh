# Sourced (with ".") by the benchmark scripts after `set -eu`: sets build to the script's
# first argument (default build) and work to a scratch folder removed on exit.
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# need_tool <command> <Debian package>: installs the package when the command is missing.
need_tool() {
  if ! command -v "$1" >/dev/null 2>&1; then
    echo "installing $2 from Debian" >&2
    sudo apt-get install -y "$2" >&2 || apt-get install -y "$2" >&2
  fi
}

# Called before every timed run of median_ms; a script redefines it to clear old output.
before_each_run() { :; }

# median_ms <command...>: runs the command three times, output discarded, and prints the
# median wall-clock time in whole milliseconds. A run that fails stops the script with the
# command's error output (called as x=$(median_ms ...), the failed assignment stops it).
median_ms() {
  times=""
  for i in 1 2 3; do
    before_each_run
    start=$(date +%s%N)
    "$@" >/dev/null 2>"$work/run.err" || { echo "failed: $*" >&2; cat "$work/run.err" >&2; exit 1; }
    end=$(date +%s%N)
    times="$times $(( (end - start) / 1000000 ))"
  done
  printf '%s\n' $times | sort -n | sed -n 2p
}
