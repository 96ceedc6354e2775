#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# Safe to run again: apt-get skips what is already installed.
# Usage: scripts/install-deps.sh [--fuzz] [--list]
#   --fuzz   also Clang 14 with libFuzzer and the sanitizer runtimes, and
#            llvm-symbolizer for readable reports (scripts/fuzz.sh)
#   --list   print the package names, one a line, and install nothing
#            (scripts/check-deps.py reads them)
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  # the build's generators and the script tests; HTTPS peers are verified
  # against the system's CA bundle
  python3 ca-certificates
  qt6-base-dev libqt6printsupport6 qt6-qpa-plugins qt6-translations-l10n
  libssl-dev libxml2-dev libxml2-utils libxmlsec1-dev xmlsec1
  libcurl4-openssl-dev nlohmann-json3-dev libsqlite3-dev
  softhsm2 libp11-kit-dev libgcrypt20-dev
  libjpeg62-turbo-dev libpng-dev zlib1g-dev
  # metafile pictures: enhanced through libemf2svg, Windows ones through
  # libwmf, both drawn as SVG; libwmf draws text in the URW fonts and opens
  # no metafile without them (a recommendation only, so named here)
  libemf2svg-dev libwmf-dev qt6-svg-dev fonts-urw-base35
  # libwmf's pkg-config file links expat, which libwmf-dev does not bring
  libexpat1-dev
  libcpp-httplib-dev libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-liberation2 openssl ccache
  # the layout check (scripts/check-format.sh)
  clang-format-14
  # pdfinfo and pdftotext: the printing tests read the PDF files they print
  poppler-utils
  # the tests of root's display and bus run real X servers, with the bus
  # library's launcher installed as desktops have it
  xvfb dbus-x11
  # root's run on a display another user serves gives the X library a
  # resource database of its own
  libx11-dev
)

fuzz=0 list=0
for arg in "$@"; do
  case "$arg" in
    --fuzz) fuzz=1 ;;
    --list) list=1 ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done
if [ $fuzz = 1 ]; then
  PACKAGES+=(clang-14 libclang-rt-14-dev llvm-14)
fi
if [ $list = 1 ]; then
  printf '%s\n' "${PACKAGES[@]}"
  exit 0
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
