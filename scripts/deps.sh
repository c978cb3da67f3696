#!/usr/bin/env bash
# Makes sure the Debian packages TUNEMILL needs are installed (cups-client gives the printer
# command lp; linux-libc-dev the kernel's input and console headers for the beeper). As root
# it installs what is missing; otherwise it prints the apt-get line to run and stops.
#   scripts/deps.sh build   what building and running needs
#   scripts/deps.sh test    that, and what the tests need
set -euo pipefail

build_packages=(cmake g++ make pkg-config libncurses-dev libsdl2-dev libpulse-dev libpipewire-0.3-dev libgtest-dev googletest
  libbenchmark-dev cups-client libcli11-dev libsndfile1-dev linux-libc-dev
  libpugixml-dev libzip-dev)
# The Arduino sketch is built with Debian's Arduino core and arduino-mk and run in simavr
# (libelf-dev holds the libelf.pc that simavr's pkg-config file asks for).
# kitty runs under Xvfb for the recording test: it renders with Mesa's software OpenGL and
# needs a monospace font, which --no-install-recommends would leave out. xterm and kitty take
# pastes from xclip's selection in the key tests. Live sound is heard through a private
# PulseAudio server (pulseaudio) and a private PipeWire (pipewire-bin runs the graph and, with
# pipewire-pulse's module, its PulseAudio layer; wireplumber links the streams; dbus-daemon
# gives WirePlumber a session bus of its own), recorded with parec (pulseaudio-utils).
# abc2midi (abcmidi) plays the ABC tunes the import is held against; abcmidi and abcm2ps
# install the example tunes it is fed, and abcm2ps and abc2midi read the ABC export.
test_packages=(tmux nasm fpc clang libclang-rt-14-dev kitty xterm xclip x11-xserver-utils xvfb
  xdotool libgl1-mesa-dri libglx-mesa0 fonts-dejavu-core dpkg-dev lintian man-db file timidity
  python3-mido musescore3 musescore3-common lilypond beep hxtools arduino-core-avr arduino-mk
  gcc-avr avr-libc simavr libsimavr-dev libelf-dev pulseaudio pulseaudio-utils pipewire
  pipewire-bin pipewire-pulse wireplumber dbus-daemon abcmidi abcm2ps)
# node and npm run npm's rtttl-parse, which the RTTTL test installs from the npm registry. A
# machine with NodeSource's nodejs has npm inside it, which Debian's npm would conflict with.
if ! command -v npm >/dev/null; then test_packages+=(nodejs npm); fi

wanted=("${build_packages[@]}")
if [[ "${1:-build}" == test ]]; then wanted+=("${test_packages[@]}"); fi

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "TUNEMILL needs these Debian packages, which are not installed:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  echo "Run that line (or run this script as root), then try again." >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
