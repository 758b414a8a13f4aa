#!/usr/bin/env bash
# Runs a command in a private D-Bus session with a fresh, unlocked keyring (gnome-keyring's
# Secret Service), so sign-in tests keep their secrets in a real keyring that vanishes with
# them. The keyring's password is ORVINTA_TEST_KEYRING_PASSWORD when set, else a random one.
set -u
export ORVINTA_TEST_KEYRING_PASSWORD="${ORVINTA_TEST_KEYRING_PASSWORD:-$(head -c 18 /dev/urandom | base64)}"
exec dbus-run-session -- bash -c '
printf %s "$ORVINTA_TEST_KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
unset ORVINTA_TEST_KEYRING_PASSWORD
exec "$@"' bash "$@"
