#!/usr/bin/env bash
# installed_program.sh BUILD WORK
# installed_program.sh --package DEB WORK
# Installs BUILD into WORK/prefix (or unpacks the Debian package DEB into
# WORK/root, whose prefix is WORK/root/usr, as dpkg would install it) and
# checks that the program starts from there alone: every ELF file of the
# prefix finds the project's libraries through its relative run path (none
# names the build tree), the program prints its help and runs the silent
# demo on the installed demo files, its manual and its documents are where
# it and the system look for them, and the menu entry names a program and an
# icon the prefix holds.
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
if [ "$1" = --package ]; then
  deb="$2"; work="$3"
  prefix="$work/root/usr"
  rm -rf "$work"
  mkdir -p "$work/home" "$work/out"
  dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x $deb"
  # The machine's settings folder is the package's.
  [ -d "$work/root/etc/velotra" ] || fail "the package holds no /etc/velotra"
else
  build="$1"; work="$2"
  prefix="$work/prefix"
  rm -rf "$work"
  mkdir -p "$work/home" "$work/out"
  cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
fi

app="$prefix/lib/velotra"
program="$app/bin/velotra"
[ -x "$program" ] || fail "no program at $program"
[ "$(readlink -f "$prefix/bin/velotra")" = "$(readlink -f "$program")" ] || fail "bin/velotra does not lead to $program"
# The manual lies with the documents, where the program finds it through
# help/ beside itself.
doc="$prefix/share/doc/velotra"
[ -f "$doc/UsersManual.pdf" ] || fail "no user's manual in $doc"
[ "$(readlink -f "$app/bin/help/UsersManual.pdf")" = "$(readlink -f "$doc/UsersManual.pdf")" ] ||
  fail "the program's help/ does not lead to $doc/UsersManual.pdf"
[ -f "$doc/copyright" ] && [ -f "$doc/changelog.gz" ] || fail "no copyright or changelog in $doc"
# The manual page: the options, and not a warning from man (as lintian
# renders it).
page="$prefix/share/man/man1/velotra.1.gz"
zcat "$page" | grep -q -- '-\\-silence' || fail "no manual page listing --silence"
if command -v man >/dev/null; then
  warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "man warns of the manual page: $warnings"
fi
ls "$app/bin/translations/"TOVRIN_*.qm >/dev/null || fail "no catalogues beside the program"

# Every ELF file: a run path of its own prefix only, and every library it
# needs found (ldd is given the real path, as the loader sees the program).
while IFS= read -r f; do
  head -c 4 "$f" | grep -q $'\x7fELF' || continue
  runpath="$(readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')"
  [ "$runpath" = '$ORIGIN/../lib' ] || fail "$f has the run path '$runpath'"
  missing="$(env -u LD_LIBRARY_PATH ldd "$f" | grep 'not found' || true)"
  [ -z "$missing" ] || fail "$f: $missing"
done < <(find "$app" -type f)
[ "$(ls "$app/lib" | wc -l)" -ge 6 ] || fail "the project's libraries are not installed beside the program"

# The program from the prefix, in a home of its own, from another folder.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
unset LD_LIBRARY_PATH
cd "$work"
help="$("$prefix/bin/velotra" --help)" || fail "--help failed"
grep -q -- "--silence" <<<"$help" || fail "--help does not list --silence"
demo="$prefix/share/velotra/demo"
"$prefix/bin/velotra" --silence --input "$demo/demo.spe" --procedure "$demo/demo.gpro" \
  --sampleID "Demo check source" --sampleDate 2024-05-14T09:30:00 --sampleWeight 1 --sampleVolume 1 \
  --output "$work/out/" >"$work/silent.log" 2>&1 || { code=$?; cat "$work/silent.log"; fail "the silent demo ended with $code"; }
for n in Cs-137 Co-60 K-40; do grep -q "$n" "$work/out/demo.html" || fail "the demo report names no $n"; done
grep -q "<RUN" "$work/out/demo.gxml" || fail "the demo document holds no run stamp"
echo "the installed silent demo ended with 0 and wrote $work/out/demo.gxml and demo.html"

desktop="$prefix/share/applications/velotra.desktop"
grep -qx "Exec=velotra %f" "$desktop" || fail "the menu entry does not start velotra"
grep -qx "Icon=velotra" "$desktop" || fail "the menu entry names no velotra icon"
[ -f "$prefix/share/icons/hicolor/256x256/apps/velotra.png" ] || fail "no icon"
echo "installed program runs from $prefix"
