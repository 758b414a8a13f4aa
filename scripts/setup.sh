#!/usr/bin/env bash
# Installs everything Orvinta needs to build, run and test on Debian 12. Run as root.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

pkgs=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev-tools
  qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev
  qt6-multimedia-dev qt6-httpserver-dev qt6-websockets-dev
  qtkeychain-qt6-dev libqt6svg6
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us libpulse-dev
  libglib2.0-dev zlib1g-dev libbrotli-dev
  nodejs npm chromium
  xvfb xauth x11-utils xdotool imagemagick poppler-utils
  gnome-keyring dbus dbus-x11 libsecret-tools
  espeak-ng sox pulseaudio pulseaudio-utils
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation2 fonts-droid-fallback fonts-noto-color-emoji libgl1-mesa-dri
)

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# node from another source may already be on PATH; keep it
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi
if ((${#missing[@]})); then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
