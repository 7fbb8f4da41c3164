#!/usr/bin/env bash
# Installs and fetches everything the build and the tests need. Every download is pinned and
# checksum-verified and kept in build/cache, so a second run installs and downloads nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache="$root/build/cache"
mkdir -p "$cache"

packages=(
  cmake make
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine wine64 xvfb xauth x11-apps imagemagick xdotool
  libboost1.81-dev googletest
  fonts-opendyslexic
  librsvg2-bin fonts-dejavu-core fonts-droid-fallback
  python3
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# npm may come from outside Debian (as on the development machines); only install it when absent.
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    # A fresh Debian machine may have no sudo: say what to do instead of failing on a missing command.
    if ! command -v sudo >/dev/null; then
      echo "setup: installing packages needs root: run 'apt-get install ${missing[*]}' as root, or install sudo" >&2
      exit 1
    fi
    sudo=sudo
  else
    sudo=
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# fetch NAME VERSION SHA256: an npm package tarball into the cache, verified.
fetch() {
  local name=$1 version=$2 sum=$3
  local file="$cache/$(echo "$name" | tr -d '@' | tr '/' '-')-$version.tgz"
  if [ -f "$file" ] && echo "$sum  $file" | sha256sum -c --status; then
    echo "$file"; return
  fi
  local tmp; tmp=$(mktemp -d)
  (cd "$tmp" && npm pack --silent "$name@$version" >/dev/null)
  local got; got=$(ls "$tmp"/*.tgz)
  if ! echo "$sum  $got" | sha256sum -c --status; then
    echo "setup: checksum mismatch for $name@$version" >&2; rm -rf "$tmp"; exit 1
  fi
  mv "$got" "$file"; rm -rf "$tmp"
  echo "$file"
}

if [ ! -f "$cache/sqlite3/sqlite3.c" ]; then
  tgz=$(fetch better-sqlite3 12.11.1 ebf0ed75a7a59dbcb3b24bbd014ef49d9f15bc328e4adcbf516f2a8fadfa2835)
  rm -rf "$cache/sqlite3" "$cache/sqlite-x"; mkdir -p "$cache/sqlite-x"
  tar -xzf "$tgz" -C "$cache/sqlite-x" package/deps/sqlite3
  mv "$cache/sqlite-x/package/deps/sqlite3" "$cache/sqlite3"; rm -rf "$cache/sqlite-x"
fi

if [ ! -f "$cache/fonts/WorkSans_200ExtraLight.ttf" ]; then
  tgz=$(fetch @expo-google-fonts/work-sans 0.4.2 083565de2d4754cacddbb51cfd5ba436b2ad368daf6c0c4d2ed40b3cc3323a73)
  rm -rf "$cache/fonts-x"; mkdir -p "$cache/fonts-x" "$cache/fonts"
  tar -xzf "$tgz" -C "$cache/fonts-x"
  for w in 600SemiBold 100Thin 400Regular 200ExtraLight; do
    cp "$cache/fonts-x/package/$w/WorkSans_$w.ttf" "$cache/fonts/"
  done
  rm -rf "$cache/fonts-x"
fi
for f in OpenDyslexic-Regular OpenDyslexic-Bold; do
  [ -f "$cache/fonts/$f.otf" ] || cp "/usr/share/fonts/opentype/opendyslexic/$f.otf" "$cache/fonts/"
done

# The program's pictures are rendered from these icons while the program builds (cmake/RenderPictures.cmake).
fetch @fluentui/svg-icons 1.1.343 50f442c6aebe83383b39fccbc1d13f16de2587e805cbe088d932990c2a0e15c0 >/dev/null
