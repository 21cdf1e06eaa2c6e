#!/bin/sh
# Records the journey's two scripts by letting the game play itself as a new
# player (keepfire --autoplay) and writing down its touches (--record):
#   day1.txt  a fresh player from the splash through battles 1 to 4 (their
#             lessons, the upgrade course, the sign-in) to the upgrade
#             screen after the fourth victory;
#   day2.txt  the next day: the Start menu, the roulette it opens, the
#             ranking with its rows.
# Each recording is cut after the tap that ends its day (a second after it,
# four with the ranking up: its rows are shown) and ends with "quit". Day 2 is recorded on the data that the cut day 1 script
# leaves behind (played again with --input), as the journey test plays it.
# Run it again when the game's flow changes (a new lesson, other timings):
#   tests/desktop/journey/record.sh build/release
set -eu
build=$1
here=$(cd "$(dirname "$0")" && pwd)
game=$build/desktop/keepfire
service=$build/server/keepfire-service
work=$(mktemp -d "${TMPDIR:-/tmp}/kf-journey.XXXXXX")
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# The seeds and days the journey test plays with.
day1="--seed 21 --clock 20250310100000 --nickname Journey"
day2="--seed 22 --clock 20250311100000 --nickname Journey"

# cut RAW LOG STAGE WHAT DAY ARGS OUT SECONDS: the recorded lines up to
# SECONDS after the first tap on WHAT at STAGE (as the autoplay logs it, a
# frame before the recording gives it), then quit.
cut() {
  at=$(sed -n "s/^autoplay: frame \([0-9]*\): $4 (stage $3)\$/\1/p" "$2" | head -n 1)
  [ -n "$at" ] || { echo "record: no '$4' at stage $3 in $2"; exit 1; }
  end=$((at + 1 + 60 * $8))
  {
    echo "# The journey, $5: recorded by tests/desktop/journey/record.sh"
    echo "# (keepfire --headless --autoplay $6 --record), cut $8 s after $4 at stage $3."
    awk -v end="$end" '/^#/ { next } $1 + 0 <= end' "$1"
    echo "$end quit"
  } >"$here/$7"
}

# Day 1, as the autoplay plays it, with no service (a closed port).
"$game" --headless --autoplay $day1 --service http://127.0.0.1:9/ --data-dir "$work/raw" \
  --record "$work/day1.raw" --frames 40000 >"$work/day1.log" 2>&1
cut "$work/day1.raw" "$work/day1.log" 5 "the upgrade button" "day 1" "$day1" day1.txt 1

# The service for day 2's ranking; day 1 played again from its script first.
"$service" --listen 127.0.0.1:0 --db "sqlite:$work/service.db" >"$work/service.log" 2>&1 &
pid=$!
i=0
url=""
while [ -z "$url" ] && [ $i -lt 100 ]; do
  url=$(sed -n 's/^keepfire-service: listening on \(http[^ ]*\) .*/\1/p' "$work/service.log")
  sleep 0.1
  i=$((i + 1))
done
[ -n "$url" ] || { cat "$work/service.log"; exit 1; }
"$game" --headless --input "$here/day1.txt" $day1 --service "$url" --data-dir "$work/player" >/dev/null 2>&1
"$game" --headless --autoplay $day2 --service "$url" --data-dir "$work/player" \
  --record "$work/day2.raw" --frames 12000 >"$work/day2.log" 2>&1
cut "$work/day2.raw" "$work/day2.log" 5 "the ranking button" "day 2" "$day2" day2.txt 4
echo "record: day1.txt $(wc -l <"$here/day1.txt") lines, day2.txt $(wc -l <"$here/day2.txt") lines"
