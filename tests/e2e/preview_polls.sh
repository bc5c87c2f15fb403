#!/usr/bin/env bash
# The stage preview where inotify cannot watch its file, under a virtual X display:
#   preview_polls.sh table ...  no inotify watch left (the preview runs in a user namespace of
#                               its own whose watch table holds none)
#   preview_polls.sh fuse ...   a FUSE mount (bindfs) whose files are changed behind it, which
#                               gives no event; skipped (77) where FUSE cannot be mounted
# Either way the title says the file is polled, and saves in place, by rename and after a
# delete each bring the new picture.
set -u
. "$(dirname "$0")/xvfb.sh"
how=$1 preview=$2 probe=$3 compare=$4 frames=$5 data=$6
scratch

sample=$(cat "$data/stage02.dat")
moved=${sample/Object,Sphere,-100,0,30/Object,Sphere,-60,40,40}
other=${sample/Object,Box,120,-40,60,20,60/Object,Box,-120,100,60,20,60}
stage_frames sample moved other || fail "the frames tool failed"
mkdir "$work/edit"
cp "$work/sample/stage02.dat" "$work/edit/"
out=$work/out err=$work/err
case $how in
  table)
    # Saved where the preview reads it.
    saved=$work/edit
    title="edit/stage02.dat - Quenlith preview [polling: no inotify watch left]"
    run=(unshare --user --map-root-user sh -c
      'echo 0 > /proc/sys/user/max_inotify_watches && exec "$0" stage02.dat' "$preview")
    shown=$work/edit
    ;;
  fuse)
    command -v bindfs > /dev/null || fail "bindfs is missing (scripts/setup installs it)"
    mkdir "$work/mount"
    bindfs "$work/edit" "$work/mount" 2> "$work/bindfs.err" ||
      { echo "FUSE cannot be mounted here: $(cat "$work/bindfs.err")"; exit 77; }
    also_teardown="fusermount -u '$work/mount'"
    # Saved behind the mount, as another machine saves on a network file system.
    saved=$work/edit
    title="mount/stage02.dat - Quenlith preview [polling: no change events from its file system]"
    run=("$preview" stage02.dat)
    shown=$work/mount
    ;;
  *) fail "usage: preview_polls.sh table|fuse PREVIEW PROBE COMPARE FRAMES DATA" ;;
esac
start_xvfb "$work" 1024x768x24
(cd "$shown" && exec "${run[@]}" > "$out" 2> "$err") &
app=$!
"$probe" wait "$title" 10 > /dev/null || fail "no window titled $title appeared"
shows() { wait_for_frame "$2" "$probe" "$compare" "$work/$1/frame-0190.png" "$title"; }
shows sample 5 || fail "the picture at the start is not frame 190: $seen"
grep -q "^quenlith-preview: polling stage02.dat 5 times a second: " "$err" ||
  fail "the terminal did not say the file is polled"

printf '%s\n' "$moved" > "$saved/stage02.dat"
shows moved 3 || fail "no redraw after a save in place: $seen"
printf '%s\n' "$other" > "$saved/.stage02.dat.new"
mv "$saved/.stage02.dat.new" "$saved/stage02.dat"
shows other 3 || fail "no redraw after a save by rename: $seen"
rm "$saved/stage02.dat"
"$probe" wait "${title/ \[polling/ [cannot read: No such file or directory; last picture kept] [polling}" 3 > /dev/null ||
  fail "the title never said the file is gone"
cp "$work/sample/stage02.dat" "$saved/stage02.dat"
shows sample 3 || fail "no redraw after the file came back: $seen"

closes "$probe" "$title" || fail "$seen"
echo "preview polls ok ($how): said so, redrawn after saves in place, by rename and after a delete"
