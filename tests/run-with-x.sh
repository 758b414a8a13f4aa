#!/usr/bin/env bash
# Runs a command on a private X server of its own (Xvfb picks a free display number), with Qt on
# the xcb platform, so a suite can take real pointer and key input (xdotool) and real drag and
# drop between programs. The server stops with the command.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/orvinta-x.XXXXXX")
exec {displayfd}>"$dir/display"
# No key repeats: on a loaded machine xdotool's release of a key can come later than the
# server's repeat delay, and the server would then type that key again and again.
Xvfb -displayfd "$displayfd" -screen 0 1280x1024x24 -nolisten tcp -noreset -ardelay 600000 -arinterval 600000 \
  >"$dir/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
trap 'exit 1' TERM INT HUP

# Generous on a loaded machine: the server is up once it has written its display number (a
# whole line).
for _ in $(seq 600); do
  if [[ $(wc -l <"$dir/display") -ge 1 ]]; then
    number=$(tr -dc '0-9' <"$dir/display")
    export DISPLAY=":$number" QT_QPA_PLATFORM=xcb
    unset WAYLAND_DISPLAY
    "$@"
    exit $?
  fi
  if ! kill -0 "$server" 2>/dev/null; then
    break
  fi
  sleep 0.1
done
echo "run-with-x.sh: the private X server did not come up" >&2
cat "$dir/server.log" >&2 2>/dev/null
exit 1
