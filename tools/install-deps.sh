#!/usr/bin/env bash
# Installs what the build and the tests need and the machine lacks: Debian packages,
# then the pinned npm packages. Safe to run again; it does nothing when all is there.
set -euo pipefail
cd "$(dirname "$0")/.."

# Besides the build, everything a test calls: poppler-utils (pdfinfo, pdftoppm), zbar-tools and
# librsvg2-bin (QR codes read back), LibreOffice (office files opened), unzip, procps (pkill), strace,
# iproute2 (ip, for a test run in its own network namespace), and `wine`, whose package carries the
# `wine` command (wine64 alone has only its loader); rclone (a real WebDAV server) and openssl (its
# test certificate) for the cloud upload tests.
packages=(build-essential cmake pkg-config libboost-dev nlohmann-json3-dev libssl-dev
  libcurl4-openssl-dev libgtest-dev googletest chromium g++-mingw-w64-x86-64-posix curl python3
  zbar-tools librsvg2-bin fonts-noto-color-emoji fonts-dejavu-core libreoffice-calc-nogui libreoffice-writer-nogui
  poppler-utils unzip procps strace iproute2 wine wine64 rclone openssl
  # the Access bridge: ODBC to build it, and the SQLite driver and command its tests run on
  unixodbc unixodbc-dev libsqliteodbc sqlite3)
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installation des paquets manquants : ${missing[*]}"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm packages exactly as locked; playwright-core never downloads a browser of its own.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund
fi
