#!/usr/bin/env bash
# Runs a command beside a private PulseAudio server whose default (and only) input is a pipe:
# what is written to $ORVINTA_TEST_SPEECH_FIFO (16 kHz mono signed 16-bit little-endian) is
# what the microphone hears. The server lives in XDG_RUNTIME_DIR (run inside run-isolated.sh),
# reads no system or user configuration, starts no other server, and stops with the command.
set -u
runtime="${XDG_RUNTIME_DIR:?run-with-audio.sh needs its own XDG_RUNTIME_DIR (run-isolated.sh)}"
dir="$runtime/audio"
mkdir -p "$dir" && chmod 700 "$dir"
fifo="$dir/speech.fifo"

cat >"$dir/server.pa" <<EOF
load-module module-native-protocol-unix socket="$dir/native" auth-anonymous=1
load-module module-pipe-source source_name=speech file="$fifo" format=s16le rate=16000 channels=1
set-default-source speech
EOF
cat >"$dir/client.conf" <<EOF
autospawn = no
default-server = unix:$dir/native
EOF
export PULSE_CLIENTCONFIG="$dir/client.conf" PULSE_SERVER="unix:$dir/native"
export ORVINTA_TEST_SPEECH_FIFO="$fifo"

# A server left behind by a killed run ends on its own two minutes after its last client.
pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=120 --use-pid-file=no \
  --disable-shm=yes --high-priority=no --realtime=no --log-target="file:$dir/server.log" &
server=$!
# Suites that hang the server on purpose (kill -STOP) find it here.
export ORVINTA_TEST_AUDIO_SERVER_PID="$server"
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null' EXIT
trap 'exit 1' TERM INT HUP

# Generous on a loaded machine: the server is up when it answers and its pipe exists.
for _ in $(seq 600); do
  if pactl info >/dev/null 2>&1 && [[ -p $fifo ]]; then
    "$@"
    exit $?
  fi
  if ! kill -0 "$server" 2>/dev/null; then
    break
  fi
  sleep 0.1
done
echo "run-with-audio.sh: the private audio server did not come up" >&2
cat "$dir/server.log" >&2 2>/dev/null
exit 1
