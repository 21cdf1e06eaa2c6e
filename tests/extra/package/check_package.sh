#!/bin/sh
# Builds the Debian package from a build tree, installs it into a temporary
# root (dpkg-deb -x, as dpkg would lay it out) and starts the game and the
# service from there, the game with a fresh HOME: it must find its assets
# and configuration in the package's /usr/share/games/keepfire by itself.
#   check_package.sh BUILD_DIR
set -eu
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kf-package.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

if ! (cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  exit 1
fi
deb=$(ls "$work"/out/keepfire_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
case $depends in
  *fonts-comic-neue*libsdl2-2.0-0*libsdl2-mixer*) ;;
  *) echo "the package's dependencies lack SDL: '$depends'"; exit 1 ;;
esac

root=$work/root
dpkg-deb -x "$deb" "$root"
for f in usr/games/keepfire usr/games/keepfire-service \
         usr/share/games/keepfire/globalconfig.qel usr/share/games/keepfire/splashLogo.png \
         usr/share/games/keepfire/soundnew/BigButtonClick.ogg \
         usr/share/icons/hicolor/256x256/apps/keepfire.png \
         usr/share/applications/com.vostrelin.keepfire.desktop \
         usr/share/metainfo/com.vostrelin.keepfire.metainfo.xml; do
  [ -f "$root/$f" ] || { echo "the package lacks /$f"; exit 1; }
done
desktop-file-validate "$root/usr/share/applications/com.vostrelin.keepfire.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/com.vostrelin.keepfire.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log"; exit 1; }

# The installed program says where its assets are: in the package's tree.
game=$root/usr/games/keepfire
"$game" --help | grep -q "^assets without --assets: $root/usr/share/games/keepfire\$" ||
  { echo "the installed game does not use its installed assets:"; "$game" --help | tail -n 1; exit 1; }

# A fresh player: the splash, then the Start menu, which loads the data.
mkdir "$work/home"
if ! env -u XDG_DATA_HOME -u KF_WRITABLE_PATH HOME="$work/home" "$game" --headless --frames 200 \
     >"$work/game.log" 2>&1; then
  cat "$work/game.log"
  exit 1
fi
grep -q "init save Data" "$work/game.log" || { cat "$work/game.log"; exit 1; }
[ -f "$work/home/.local/share/keepfire/device.id" ] || { echo "no data directory in the fresh HOME"; exit 1; }
"$root/usr/games/keepfire-service" --help >/dev/null 2>&1 ||
  { echo "keepfire-service from the package does not start"; exit 1; }
echo "package $(basename "$deb") installs and runs; Depends: $depends"
