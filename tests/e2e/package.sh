#!/usr/bin/env bash
# The Debian package and `cmake --install`: builds the package from the build directory,
# checks its control fields and contents, runs lintian and the AppStream validator on it,
# checks the binary's hardening, starts the extracted game under its own Xvfb and quits it
# with Esc from the title screen, then checks the files a plain install puts down.
# Usage: package.sh <build-dir>/orvandel [send_close]
source "$(dirname "$0")/lib.sh"

[[ -x ${1:-} ]] || e2e_fail "usage: $0 PATH-TO-ORVANDEL [PATH-TO-SEND_CLOSE]"
build=$(dirname "$(realpath "$1")")
src_dir=$(realpath "$(dirname "$0")/../..")
tmp=$E2E_TMP

fail() { e2e_fail "package: $*"; }

[[ -f $build/CPackConfig.cmake ]] || fail "no CPackConfig.cmake in $build"

# --- the package -------------------------------------------------------------------------
if ! (cd "$build" && cpack -G DEB -B "$tmp/deb") >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  fail "cpack -G DEB failed"
fi
debs=("$tmp"/deb/orvandel_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one orvandel_*.deb, found: ${debs[*]}"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == orvandel ]] || fail "Package is '$(field Package)', want orvandel"
[[ $(field Section) == games ]] || fail "Section is '$(field Section)', want games"
[[ $(field Maintainer) =~ ^"Orvandel contributors <"[^@\ ]+@[^@\ ]+">"$ ]] ||
  fail "Maintainer is '$(field Maintainer)', want a name and an address"
version=$(field Version)
[[ -n $version ]] || fail "no Version"
[[ -n $(field Description) ]] || fail "no Description"
long_line=$(field Description | awk 'length > 79' | head -1)
[[ -z $long_line ]] || fail "a Description line is longer than 79 columns: '$long_line'"
depends=$(field Depends)
for dep in libsdl2-2.0-0 libgl1 libpng16-16 libenet7 libminiupnpc17 libc6 libstdc++6; do
  [[ ",$depends," =~ [,\ ]"$dep"[\ ,\(] ]] || fail "Depends lacks $dep: '$depends'"
done

# Regular files only, without the leading "./".
dpkg-deb -c "$deb" | awk '$1 ~ /^-/ { sub(/^\.\//, "", $6); print $6 }' | sort >"$tmp/files"
[[ -s $tmp/files ]] || fail "the package holds no files"
for want in usr/games/orvandel usr/share/applications/orvandel.desktop \
  usr/share/icons/hicolor/48x48/apps/orvandel.png usr/share/icons/hicolor/128x128/apps/orvandel.png \
  usr/share/icons/hicolor/scalable/apps/orvandel.svg usr/share/man/man6/orvandel.6.gz \
  usr/share/doc/orvandel/copyright usr/share/doc/orvandel/changelog.gz \
  usr/share/metainfo/org.orvandel.Orvandel.metainfo.xml usr/share/mime/packages/orvandel.xml; do
  grep -qx "$want" "$tmp/files" || fail "the package lacks $want; it holds: $(tr '\n' ' ' <"$tmp/files")"
done
if grep -E '(^|/)(orvandel_tests|orvandel_display_tests|orvandel_bench|make_images|send_close)$|test|bench|gtest|gmock|(^|/)include/|\.a$' \
  "$tmp/files" >"$tmp/stray"; then
  fail "the package holds test, benchmark or tool files: $(tr '\n' ' ' <"$tmp/stray")"
fi
[[ $(grep -c '^usr/games/' "$tmp/files") -eq 1 ]] ||
  fail "usr/games holds more than the game: $(grep '^usr/games/' "$tmp/files" | tr '\n' ' ')"
grep '^usr/bin/' "$tmp/files" >"$tmp/stray" && fail "files in usr/bin: $(tr '\n' ' ' <"$tmp/stray")"
grep -v '^usr/' "$tmp/files" >"$tmp/stray" && fail "files outside usr/: $(tr '\n' ' ' <"$tmp/stray")"

root=$tmp/root
dpkg -x "$deb" "$root" || fail "dpkg -x failed"
game=$root/usr/games/orvandel
[[ -x $game ]] || fail "usr/games/orvandel is not executable"

# --- Debian's checks ---------------------------------------------------------------------
command -v lintian >/dev/null || fail "lintian is not installed"
lintian --fail-on error,warning --info --display-info "$deb" >"$tmp/lintian.log" 2>&1 ||
  fail "lintian finds errors or warnings: $(grep -v '^N: ' "$tmp/lintian.log")"
e2e_log "lintian: no error or warning ($(grep -c '^[IP]: ' "$tmp/lintian.log") notes)"
command -v appstreamcli >/dev/null || fail "appstreamcli is not installed"
metainfo=$root/usr/share/metainfo/org.orvandel.Orvandel.metainfo.xml
appstreamcli validate --no-net "$metainfo" >"$tmp/appstream.log" 2>&1 ||
  fail "appstreamcli validate: $(cat "$tmp/appstream.log")"
grep -q '<launchable type="desktop-id">orvandel.desktop</launchable>' "$metainfo" ||
  fail "the metainfo does not launch orvandel.desktop"
grep -qF "<release version=\"$version\"" "$metainfo" ||
  fail "the metainfo lists no release $version"
changelog_version=$(zcat "$root/usr/share/doc/orvandel/changelog.gz" | head -1 | sed -n 's/^orvandel (\([^)]*\)).*/\1/p')
[[ $changelog_version == "$version" ]] ||
  fail "the changelog's latest entry is '$changelog_version', the package $version"
head -1 "$root/usr/share/doc/orvandel/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
zcat "$root/usr/share/man/man6/orvandel.6.gz" | cmp -s - "$src_dir/packaging/orvandel.6" ||
  fail "the packaged manual page differs from packaging/orvandel.6"

# Hardening, as Debian builds binaries: position-independent, read-only relocations bound at
# start, stack protector, fortified libc calls; stripped, without the compiler's notes.
readelf -h "$game" | grep -q 'Type:.*DYN' || fail "the game is not a position-independent executable"
readelf -lW "$game" | grep -q GNU_RELRO || fail "the game has no read-only relocations"
readelf -dW "$game" | grep -qE 'BIND_NOW|FLAGS.*\bNOW\b' || fail "the game is not bound at start (-z now)"
readelf --dyn-syms -W "$game" >"$tmp/symbols"
grep -q '__stack_chk_fail' "$tmp/symbols" || fail "the game is built without the stack protector"
grep -qE '__[a-z_]+_chk\b' "$tmp/symbols" || fail "the game calls no fortified libc function"
readelf -SW "$game" >"$tmp/sections"
grep -qE '\] \.symtab ' "$tmp/sections" && fail "the game is not stripped"
grep -qE '\] \.comment ' "$tmp/sections" && fail "the game keeps a .comment section"
e2e_log "hardening: PIE, RELRO, BIND_NOW, stack protector, fortified calls; stripped, no .comment"

# The scalable icon draws the ship: a picture of the right size with colour in it.
rsvg-convert -w 128 -h 128 "$root/usr/share/icons/hicolor/scalable/apps/orvandel.svg" \
  -o "$tmp/svg.png" || fail "the scalable icon does not render"
icon_size=$(identify -format '%wx%h' "$tmp/svg.png")
[[ $icon_size == 128x128 ]] || fail "the scalable icon renders at $icon_size"
drawn=$(convert "$tmp/svg.png" -alpha extract -threshold 50% -format '%[fx:round(mean*w*h)]' info:)
((drawn > 1500 && drawn < 128 * 128 / 2)) ||
  fail "the scalable icon covers $drawn of 16384 pixels: no ship-sized shape"

desktop=$root/usr/share/applications/orvandel.desktop
cmp -s "$desktop" "$src_dir/packaging/orvandel.desktop" ||
  fail "the packaged desktop entry differs from packaging/orvandel.desktop"
for line in '[Desktop Entry]' Type=Application Name=Orvandel 'Exec=orvandel %f' Icon=orvandel \
  'MimeType=application/x-orvandel-replay;' \
  Terminal=false 'Actions=computer;' '[Desktop Action computer]' \
  'Name=Play against the computer' 'Exec=orvandel --computer 2'; do
  grep -qxF "$line" "$desktop" || fail "the desktop entry lacks the line '$line'"
done
grep -qE '^Categories=(.*;)?Game;(.*;)?ActionGame;' "$desktop" ||
  fail "the desktop entry's Categories lack Game;ActionGame;"
# The record files' type is the desktop entry's: the shared MIME database built from the
# package's file knows the name's pattern.
mkdir -p "$tmp/mime/packages"
cp "$root/usr/share/mime/packages/orvandel.xml" "$tmp/mime/packages/"
update-mime-database "$tmp/mime" >"$tmp/mime.log" 2>&1 &&
  grep -qx 'application/x-orvandel-replay:\*\.orvandel-replay' "$tmp/mime/globs" ||
  fail "the MIME type file does not describe *.orvandel-replay"
icon_size=$(identify -format '%wx%h %m' "$root/usr/share/icons/hicolor/48x48/apps/orvandel.png") ||
  fail "the 48x48 icon is not a picture"
[[ $icon_size == "48x48 PNG" ]] || fail "the 48x48 icon is '$icon_size'"
icon_size=$(identify -format '%wx%h %m' "$root/usr/share/icons/hicolor/128x128/apps/orvandel.png") ||
  fail "the 128x128 icon is not a picture"
[[ $icon_size == "128x128 PNG" ]] || fail "the 128x128 icon is '$icon_size'"

# --- the extracted game under its own X server ------------------------------------------
unset WAYLAND_DISPLAY
e2e_start_xvfb
e2e_start_program "$game"
e2e_wait_window 20 ORVANDEL 1024 768
title_shown() {
  e2e_screenshot "$E2E_WINDOW" "$tmp/shot.png" || return 1
  (($(e2e_count_lit "$tmp/shot.png" 1024x768+0+0) > 0))
}
e2e_poll 10 "the title screen is drawn" title_shown
# A press that lands before the title screen starts waiting for a key is forgotten: retry.
for _ in 1 2 3; do
  e2e_key "$E2E_WINDOW" Escape
  end=$(e2e_deadline 3)
  while e2e_program_running && e2e_before "$end"; do sleep 0.05; done
  e2e_program_running || break
done
e2e_program_running && fail "the extracted game still runs after Esc on the title screen, pressed 3 times"
e2e_wait_exit 5
((E2E_STATUS == 0)) || fail "the extracted game exited with status $E2E_STATUS after Esc, expected 0"

# --- cmake --install ---------------------------------------------------------------------
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$tmp/install.log")"
[[ -x $prefix/games/orvandel ]] || fail "cmake --install put no executable games/orvandel"
installed=$(find "$prefix/games" -mindepth 1 -printf '%f ')
[[ $installed == "orvandel " ]] || fail "games holds more than the game: $installed"
[[ ! -e $prefix/bin ]] || fail "cmake --install made a bin directory: $(ls "$prefix/bin")"
for same in share/man/man6/orvandel.6.gz share/doc/orvandel/copyright \
  share/doc/orvandel/changelog.gz share/metainfo/org.orvandel.Orvandel.metainfo.xml \
  share/icons/hicolor/scalable/apps/orvandel.svg; do
  cmp -s "$prefix/$same" "$root/usr/$same" ||
    fail "cmake --install put no $same equal to the packaged one"
done
cmp -s "$prefix/share/applications/orvandel.desktop" "$desktop" ||
  fail "cmake --install put no share/applications/orvandel.desktop equal to the packaged one"
cmp -s "$prefix/share/icons/hicolor/48x48/apps/orvandel.png" \
  "$root/usr/share/icons/hicolor/48x48/apps/orvandel.png" ||
  fail "cmake --install put no share/icons/hicolor/48x48/apps/orvandel.png equal to the packaged one"
cmp -s "$prefix/share/icons/hicolor/128x128/apps/orvandel.png" \
  "$root/usr/share/icons/hicolor/128x128/apps/orvandel.png" ||
  fail "cmake --install put no share/icons/hicolor/128x128/apps/orvandel.png equal to the packaged one"

echo "package: $(basename "$deb") (Depends: $depends) installs, starts and quits with status 0"
