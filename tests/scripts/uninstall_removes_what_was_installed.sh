#!/usr/bin/env bash
# scripts/uninstall PREFIX after a real install from this build into PREFIX: every file the
# install put there is gone, a file of the user's beside them stays, and a PREFIX the last
# install did not go into is refused with nothing removed. The install is made as a component
# (every file of ours is in the default one), so its list is written beside the build's own
# install_manifest.txt, which stays as the user's last install left it.
set -u
repo=$1 build=$2
work=$(mktemp -d)
manifest=$build/install_manifest_Unspecified.txt
trap 'rm -rf "$work" "$manifest"' EXIT
fail() { echo "$1"; echo "output:"; cat "$work/out"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" --component Unspecified > "$work/out" 2>&1 ||
  fail "the install failed"
[ -x "$work/prefix/bin/quenlith" ] && [ -f "$work/prefix/share/quenlith/stage02.dat" ] ||
  fail "the install put no program or sample stage in the prefix"
echo mine > "$work/prefix/bin/mine"

QUENLITH_INSTALL_MANIFEST=$manifest "$repo/scripts/uninstall" "$work/elsewhere" > "$work/out" 2>&1
code=$?
[ $code -eq 1 ] || fail "another prefix: exit code $code, not 1"
grep -q "^scripts/uninstall: the last install from this build went elsewhere: .* is not under $work/elsewhere$" "$work/out" ||
  fail "another prefix: no line says the install went elsewhere"
[ -x "$work/prefix/bin/quenlith" ] || fail "another prefix: files were removed"

QUENLITH_INSTALL_MANIFEST=$manifest "$repo/scripts/uninstall" "$work/prefix/" > "$work/out" 2>&1
code=$?
[ $code -eq 0 ] || fail "its prefix: exit code $code, not 0"
left=$(find "$work/prefix" -type f -o -type l)
[ "$left" = "$work/prefix/bin/mine" ] || fail "its prefix: these files are left, not only the user's: $left"
[ -e "$work/prefix/share/quenlith" ] && fail "its prefix: share/quenlith is left"
grep -qx "scripts/uninstall: removed $(grep -c . "$manifest") of the $(grep -c . "$manifest") files installed into $work/prefix" "$work/out" ||
  fail "its prefix: the count of files removed is not said"
echo "uninstall: removes exactly what the install put in its prefix, refuses another prefix"
