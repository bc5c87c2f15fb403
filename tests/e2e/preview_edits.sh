#!/usr/bin/env bash
# Edits from the preview's picture, by the server's own pointer and keys under a virtual X
# display: a drag moves the row of the object dragged, by what the pointer moved on the
# stage's plane, and the window then shows the frames tool's frame 190 of the file written;
# the wheel resizes (with Shift, the width only); Ctrl+D copies and Delete deletes; Ctrl+Z
# takes every step back to the very bytes the preview found and Ctrl+Shift+Z and Ctrl+Y bring
# them again. A save by an editor in the middle of a drag drops the drag and both versions
# stay (the editor's on disk, the one before it an undo away); a read-only file is not
# written and says why; through a link the target is written and the link stays; a Shift-JIS
# file with CR LF line ends and a file without a final line end keep every other byte.
set -u
. "$(dirname "$0")/xvfb.sh"
preview=$1 probe=$2 compare=$3 frames=$4
scratch
out=$work/out err=$work/err
title=
# Where the sample's objects show: the sphere's middle, a point of the box.
sphere=(89 239) box=(580 300)

# The preview of FOLDER/stage02.dat (or FOLDER/NAME), started afresh.
start() {  # FOLDER [NAME]
  stop_program
  : > "$out"
  : > "$err"
  (cd "$1" && exec "$preview" "${2:-stage02.dat}" > "$out" 2> "$err") &
  app=$!
  # The title names the file's folder with it.
  title="$(basename "$1")/${2:-stage02.dat} - Quenlith preview"
  "$probe" wait "$title" 10 > /dev/null || fail "no window titled $title"
  poll 5 grep -q '^stage02.dat: ' "$out" || fail "the preview never read the file"
}
# Waits until FILE holds exactly the bytes of EXPECTED.
holds() {  # FILE EXPECTED
  poll 3 cmp -s "$1" "$2"
}
# The frames tool's frame 190 of FILE, then waits until the window shows it.
shows_file() {  # FILE [SECONDS]
  # The pointer off every object, so that no hover outline is drawn on what is compared.
  "$probe" move "$title" 320 470 || { seen="cannot move the pointer"; return 1; }
  rm -rf "$work/framed" && mkdir "$work/framed" && cp "$1" "$work/framed/stage02.dat"
  (cd "$work/framed" && "$frames" --out . --frames 190 > /dev/null) || fail "frames tool failed"
  wait_for_frame "${2:-5}" "$probe" "$compare" "$work/framed/frame-0190.png" "$title"
}
# What went wrong is said on the picture until the next press (on no object, here): then
# the window shows FILE's frame 190.
dismissed() {  # FILE
  shows_file "$1" 0.5 && { seen="nothing said on the picture"; return 1; }
  "$probe" press "$title" 10 10 || { seen="cannot click"; return 1; }
  shows_file "$1"
}
# The sample's sphere taken 40 pixels to the right (in STEPS moves, held HOLD seconds there).
drag_sphere() {  # [STEPS HOLD]
  "$probe" drag "$title" "${sphere[@]}" $((sphere[0] + 40)) "${sphere[1]}" "$@"
}
said() {  # FILE TEXT: waits for a line holding TEXT
  poll 3 grep -qF -- "$2" "$1"
}

start_xvfb "$work" 1024x768x24
mkdir "$work/edit"
printf '//test stage\nStageName,Test Stage\nObject,Sphere,-100,0,30\nObject,Box,120,-40,60,20,60\n' > "$work/start.dat"
cp "$work/start.dat" "$work/edit/stage02.dat"
start "$work/edit"

# A drag 40 pixels to the right: 17 units at the sphere's place (its point on the screen goes
# with the pointer); Y stays, as a level line of the picture is a line of the plane along X.
drag_sphere || fail "cannot drag"
sed 's/^Object,Sphere,-100,0,30/Object,Sphere,-83,0,30/' "$work/start.dat" > "$work/want"
holds "$work/edit/stage02.dat" "$work/want" || fail "the drag wrote: $(cat "$work/edit/stage02.dat")"
shows_file "$work/edit/stage02.dat" || fail "after the drag the window is not frame 190 of the file: $seen"
said "$out" 'stage02.dat:3: moved to (-83, 0)' || fail "the drag was not said"
said "$out" 'stage02.dat: 0 warnings, 2 objects' || fail "the checker's findings did not follow"

# A wheel step up over the box grows its three sizes; with Shift, its width only.
"$probe" wheel "$title" "${box[@]}" up || fail "cannot turn the wheel"
sed -i 's/^Object,Box,120,-40,60,20,60/Object,Box,120,-40,61,21,61/' "$work/want"
holds "$work/edit/stage02.dat" "$work/want" || fail "the wheel wrote: $(cat "$work/edit/stage02.dat")"
"$probe" wheel "$title" "${box[@]}" down Shift_L || fail "cannot turn the wheel"
sed -i 's/^Object,Box,120,-40,61,21,61/Object,Box,120,-40,60,21,61/' "$work/want"
holds "$work/edit/stage02.dat" "$work/want" || fail "the wheel with Shift wrote: $(cat "$work/edit/stage02.dat")"

# Ctrl+D over the sphere: its copy after it, 20 units off; Delete over the box: its row goes.
"$probe" chord "$title" Control_L+d "${sphere[@]}" || fail "cannot press Ctrl+D"
sed -i 's/^Object,Sphere,-83,0,30/&\nObject,Sphere,-63,20,30/' "$work/want"
holds "$work/edit/stage02.dat" "$work/want" || fail "Ctrl+D wrote: $(cat "$work/edit/stage02.dat")"
"$probe" chord "$title" Delete "${box[@]}" || fail "cannot press Delete"
sed -i '/^Object,Box/d' "$work/want"
holds "$work/edit/stage02.dat" "$work/want" || fail "Delete wrote: $(cat "$work/edit/stage02.dat")"
shows_file "$work/edit/stage02.dat" || fail "after Delete the window is not the file's frame: $seen"
cp "$work/want" "$work/last"

# Five steps back to the bytes the preview found, then forward again by both keys.
for _ in 1 2 3 4 5; do "$probe" chord "$title" Control_L+z 10 10 || fail "cannot press Ctrl+Z"; done
holds "$work/edit/stage02.dat" "$work/start.dat" || fail "undo ended at: $(cat "$work/edit/stage02.dat")"
shows_file "$work/edit/stage02.dat" || fail "after undo the window is not the file's frame: $seen"
"$probe" chord "$title" Control_L+z 10 10
said "$out" 'stage02.dat: nothing to undo' || fail "an undo too many was not said"
for _ in 1 2; do "$probe" chord "$title" Control_L+Shift_L+z 10 10 || fail "cannot redo"; done
for _ in 1 2 3; do "$probe" chord "$title" Control_L+y 10 10 || fail "cannot redo"; done
holds "$work/edit/stage02.dat" "$work/last" || fail "redo ended at: $(cat "$work/edit/stage02.dat")"
shows_file "$work/edit/stage02.dat" || fail "after redo the window is not the file's frame: $seen"

# An editor saves (a new file renamed over) while the author still holds the sphere.
cp "$work/start.dat" "$work/edit/stage02.dat"
start "$work/edit"
drag_sphere 8 1.5 &
dragging=$!
sleep 0.8
printf '//saved by an editor\nObject,Box,0,0,50,50,50\n' > "$work/editors"
cp "$work/editors" "$work/edit/.stage02.dat.swp" && mv "$work/edit/.stage02.dat.swp" "$work/edit/stage02.dat"
wait $dragging
sleep 0.5
cmp -s "$work/edit/stage02.dat" "$work/editors" || fail "the editor's save was lost: $(cat "$work/edit/stage02.dat")"
said "$err" 'stage02.dat changed on disk: read again, the drag is dropped' || fail "the dropped drag was not said"
dismissed "$work/edit/stage02.dat" || fail "the window does not show the editor's save: $seen"
"$probe" chord "$title" Control_L+z 10 10
holds "$work/edit/stage02.dat" "$work/start.dat" || fail "undo did not give back the file before the save"
said "$out" 'back before a save by another program' || fail "undo did not say it went past the save"

# A read-only file: previewed, not written, and why is said.
cp "$work/start.dat" "$work/edit/stage02.dat"
chmod a-w "$work/edit/stage02.dat"
start "$work/edit"
drag_sphere || fail "cannot drag"
said "$err" 'stage02.dat is read-only' || fail "the read-only file's refusal was not said"
cmp -s "$work/edit/stage02.dat" "$work/start.dat" || fail "a read-only file was written"
dismissed "$work/start.dat" || fail "the refused drag left the picture changed: $seen"
chmod u+w "$work/edit/stage02.dat"

# Through a link: the target in another folder is written, the link stays a link.
mkdir "$work/linked" "$work/target"
cp "$work/start.dat" "$work/target/real.dat"
ln -s ../target/real.dat "$work/linked/stage02.dat"
start "$work/linked"
drag_sphere || fail "cannot drag"
sed 's/^Object,Sphere,-100,0,30/Object,Sphere,-83,0,30/' "$work/start.dat" > "$work/want"
holds "$work/target/real.dat" "$work/want" || fail "the link's target holds: $(cat "$work/target/real.dat")"
[ -L "$work/linked/stage02.dat" ] || fail "the link was replaced"
shows_file "$work/target/real.dat" || fail "through the link the window is not the file's frame: $seen"

# Shift-JIS with CR LF: the dragged field alone changes; the name's bytes and the line ends stay.
printf '//\x83\x65\x83\x58\x83\x67\r\nStageName,\x83\x65\x83\x58\x83\x67\r\nObject,Sphere, -100 ,0,30\r\nObject,Box,120,-40,60,20,60\r\n' > "$work/sjis.dat"
cp "$work/sjis.dat" "$work/edit/stage02.dat"
start "$work/edit"
drag_sphere || fail "cannot drag"
sed 's/^Object,Sphere, -100 ,0,30/Object,Sphere, -83 ,0,30/' "$work/sjis.dat" > "$work/want"
holds "$work/edit/stage02.dat" "$work/want" || fail "the Shift-JIS file became: $(od -c "$work/edit/stage02.dat")"

# No final line end: the last row deleted takes the line end before it.
printf '//test stage\nStageName,Test Stage\nObject,Sphere,-100,0,30\nObject,Box,120,-40,60,20,60' > "$work/open.dat"
cp "$work/open.dat" "$work/edit/stage02.dat"
start "$work/edit"
"$probe" chord "$title" Delete "${box[@]}" || fail "cannot press Delete"
printf '//test stage\nStageName,Test Stage\nObject,Sphere,-100,0,30' > "$work/want"
holds "$work/edit/stage02.dat" "$work/want" || fail "without a final line end the file became: $(od -c "$work/edit/stage02.dat")"
"$probe" chord "$title" Control_L+z 10 10
holds "$work/edit/stage02.dat" "$work/open.dat" || fail "undo did not give back the file without its line end"

closes "$probe" "$title" || fail "$seen"
echo "preview edits ok: drag, wheel (and with Shift), Ctrl+D, Delete, undo to the first bytes and redo, an editor's save mid-drag, read-only, a link, Shift-JIS with CR LF, no final line end"
