# The robustness scripts' common ground: a fresh folder per game and a way to play it that stops it.
#
# A game that does not end by itself is stopped, and what went wrong is told.
# A script sources this file, sets `bin` (the game) and calls the helpers below; each helper
# that checks something calls `fail` with a reason, and `finish` ends the script with status 1
# when anything failed.

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

time_limit=${EXILE_TIME_LIMIT:-20}  # seconds a game may take before it counts as hanging
failures=0
work=""

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Whatever a case leaves behind goes when the script ends, however it ends: the terminal of a
# case played in tmux (and a game still in it), and the folder, also where a case took away
# the owner's own rights.
cleanup() {
  [[ -n $work && -d $work ]] || return 0
  [[ -S $work/tmux.socket ]] && tmux -S "$work/tmux.socket" kill-server 2> /dev/null
  chmod -R u+rwX "$work" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

finish() {
  if [[ $failures -gt 0 ]]; then exit 1; fi
  echo "ok"
  exit 0
}

# Prints "skip: REASON" and ends with the status CTest takes for a skipped test.
skip() {
  echo "skip: $*"
  exit 77
}

# new_play_dir: a new temporary folder $work with the game's folder $play inside it, holding a
# copy of the repository's data/. Whatever the game prints is kept in $work, beside $play.
new_play_dir() {
  cleanup
  work=$(mktemp -d "${TMPDIR:-/tmp}/exile-robust.XXXXXX")
  play=$work/play
  mkdir -p "$play"
  cp -r "$repo/data" "$play/data"
  mkdir -p "$play/data/pictures" "$play/data/music"
  # The transcripts' small picture stands in while the game has no picture of its own.
  if [[ ! -f $play/data/pictures/title.pic && -f $repo/tests/transcripts/title.pic ]]; then
    cp "$repo/tests/transcripts/title.pic" "$play/data/pictures/title.pic"
  fi
}

# The songs, as the game names them in its folder.
SONGS=("data/music/title.xm" "data/music/In Game Mix.s3m" "data/music/end.xm")

# play_game INPUT_FILE [COMMAND_PREFIX...]: plays the game in $play with standard input from
# the file (or from a pipe, when INPUT_FILE is "-") and leaves its exit status in $status, its
# output in $work/out (at most $output_limit bytes and one more) and its errors in $work/err.
# A game still running after $time_limit seconds is stopped and $status is 124. COMMAND_PREFIX
# goes before the game (an environment setting through `env`, another user through setpriv);
# it must end in the game's own process (exec it), so that the stop reaches the game. With
# measure_peak set, the game's peak resident memory in KiB is left in $peak_kib.
output_limit=$((16 * 1024 * 1024))
play_game() {
  local input=$1
  shift
  local outer=()
  [[ -n ${measure_peak:-} ]] && outer=(/usr/bin/time -o "$work/peak" -f %M)
  (
    cd "$play" || exit 2
    if [[ $input == - ]]; then
      exec "${outer[@]}" timeout -k 2 "$time_limit" "$@" "$bin" 2> "$work/err"
    else
      exec "${outer[@]}" timeout -k 2 "$time_limit" "$@" "$bin" < "$input" 2> "$work/err"
    fi
  ) | head -c $((output_limit + 1)) > "$work/out"
  status=${PIPESTATUS[0]}
  # timeout waits for the game, so the largest process that time saw is the game.
  peak_kib=""
  [[ -n ${measure_peak:-} ]] && peak_kib=$(tail -n 1 "$work/peak")
  return 0
}

# The checks every game must pass, whatever it was given.
check_ended_by_itself() {
  local expected_status=${1:-0}
  if [[ $status -eq 124 || $status -eq 137 ]]; then
    fail "the game was still running after ${time_limit}s and had to be stopped"
  elif [[ $status -ne $expected_status ]]; then
    fail "exit status $status, expected $expected_status"
  fi
  local size
  size=$(stat -c %s "$work/out")
  if [[ $size -gt $output_limit ]]; then
    fail "the game wrote more than $output_limit bytes: it goes on writing without reading"
  fi
  if [[ -s $work/err ]]; then
    fail "the game wrote to standard error:"
    head -c 4000 "$work/err"
    echo
  fi
}

# The start-up log "debug" holds its six lines, none lost, whatever came after start-up: the
# log of a start in a fresh folder, as the transcripts have it.
expect_complete_log() {
  cmp -s "$play/debug" "$repo/tests/transcripts/startup/fresh_directory.debug" ||
    fail "the log \"debug\" does not hold the six lines of start-up"
}

# count_in_output TEXT: how many times TEXT stands in the game's output.
count_in_output() {
  grep -aoF -- "$1" "$work/out" | wc -l
}

# expect_count TEXT N: TEXT is in the output exactly N times.
expect_count() {
  local n
  n=$(count_in_output "$1")
  [[ $n -eq $2 ]] || fail "\"$1\" is in the output $n times, expected $2"
}

# expect_text TEXT: TEXT is in the output at least once.
expect_text() {
  grep -aqF -- "$1" "$work/out" || fail "\"$1\" is not in the output"
}

# trim TEXT: TEXT without the blanks around it.
trim() {
  local s=$1
  s=${s#"${s%%[![:space:]]*}"}
  s=${s%"${s##*[![:space:]]}"}
  printf '%s' "$s"
}

# Random bytes from a fixed seed: the same bytes on every machine and every run.
random_bytes() {  # random_bytes SEED COUNT
  perl -e 'srand($ARGV[0]); print map { chr(int(rand(256))) } 1 .. $ARGV[1]' "$1" "$2"
}

# parse_arguments "$@": --bin PATH and the case name; EXILE_BIN, when set, names the game.
parse_arguments() {
  bin=${EXILE_BIN:-}
  case_name=""
  while [[ $# -gt 0 ]]; do
    case $1 in
      --bin) [[ -n ${EXILE_BIN:-} ]] || bin=$2; shift 2 ;;
      --list) list_only=1; shift ;;
      *) case_name=$1; shift ;;
    esac
  done
  if [[ -z ${list_only:-} ]]; then
    [[ -n $bin ]] || { echo "no game given (--bin PATH or EXILE_BIN)" >&2; exit 2; }
    [[ $bin == /* ]] || bin="$PWD/$bin"
  fi
}
