#!/bin/sh
# Runs the game with its service beside it: keepfire-service on
# 127.0.0.1:8088 (the game's default service address; SQLite in the user's
# data directory) unless something already listens there, stopped when the
# game exits. With --service among the game's options the game talks to that
# address and no service is started.
#   run-with-service.sh SERVICE GAME [GAME OPTIONS...]
set -u
service=$1
game=$2
shift 2
for a in "$@"; do
  case $a in
    --service | --service=*) exec "$game" "$@" ;;
  esac
done

log=$(mktemp "${TMPDIR:-/tmp}/keepfire-service.XXXXXX.log")
"$service" --listen 127.0.0.1:8088 >"$log" 2>&1 &
pid=$!
# Stops the service; its log is kept only when it did not end cleanly.
stop() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null
    if wait "$pid" 2>/dev/null; then
      rm -f "$log"
    else
      echo "keepfire-service ended with an error: see $log"
    fi
  fi
  pid=""
}
trap 'stop; exit 130' INT TERM

# At most 10 s for the service to listen or to give up.
started=""
i=0
while [ $i -lt 100 ]; do
  if grep -q "listening on" "$log"; then
    started=1
    break
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
  i=$((i + 1))
done
if [ -n "$started" ]; then
  sed -n 's/^keepfire-service: /keepfire-service: /p' "$log" | head -n 1
elif kill -0 "$pid" 2>/dev/null; then
  echo "keepfire-service is slow to start (log in $log); the game starts anyway"
else
  wait "$pid"
  code=$?
  pid=""
  if [ "$code" -eq 3 ]; then
    echo "something already listens on 127.0.0.1:8088: the game uses it"
  else
    echo "keepfire-service did not start (exit $code); the game runs without it:"
    cat "$log"
  fi
  rm -f "$log"
fi

"$game" "$@"
rc=$?
stop
exit $rc
