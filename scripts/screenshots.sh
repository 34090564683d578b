#!/usr/bin/env bash
# Makes the README's screenshots (docs/main-window.png, docs/send-window.png) with the
# real editor under Xvfb. Everything it uses is thrown away afterwards: it installs the
# build into a temporary prefix, gives a fresh user a key pair and one friend with
# lockleaf-cli, opens a document with two attachments and the send window, unlocked.
# Needs Xvfb, xdotool and ImageMagick's import (scripts/install-deps.sh installs them).
# DISPLAY_NUMBER picks the X display (default 93).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LOCKLEAF_BUILD_DIR:-$root/build}
display=:${DISPLAY_NUMBER:-93}

LOCKLEAF_BUILD_TARGETS="lockleaf lockleaf-cli" "$root/scripts/build.sh" >/dev/null
build=$(cd "$build" && pwd)

work=$(mktemp -d)
xvfb_pid=
editor_pid=
cleanup() {
  [[ -n $editor_pid ]] && kill "$editor_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
mkdir -p "$work/home" "$work/run" "$work/friend" "$work/docs"
chmod 0700 "$work/run"
export HOME=$work/home XDG_RUNTIME_DIR=$work/run
unset XDG_DATA_HOME
cli=$work/prefix/bin/lockleaf-cli
password=$(sed -n 's/^LOCKLEAF_DEFAULT_PROGRAM_PASSWORD:STRING=//p' "$build/CMakeCache.txt")
printf '%s\n' "$password" >"$work/pw"
pw=(--program-password-file "$work/pw")

# The user sam with a key pair, and his friend robin (a store of her own) whose public
# key sam imports.
"$cli" store set-username sam "${pw[@]}"
"$cli" store generate-key --bits 1024 "${pw[@]}" >/dev/null
cp "$work/prefix/share/lockleaf/settingsrsa.bin" "$work/friend/"
"$cli" --data-dir "$work/friend" store set-username robin "${pw[@]}"
"$cli" --data-dir "$work/friend" store generate-key --bits 1024 "${pw[@]}" >/dev/null
"$cli" --data-dir "$work/friend" store export-key "$work/robin.PublicKey" "${pw[@]}"
"$cli" friends import "$work/robin.PublicKey" "${pw[@]}" >/dev/null

# A document without a password, so that it opens straight away, with two attachments.
printf 'Garden notes, spring\r\n\r\nTomatoes go in after the last frost; basil beside them.\r\nThe seed list and the bed plan are attached.\r\n\r\nOnly Robin can read the copy I send her.\r\n' >"$work/note.txt"
printf 'seed,count\r\ntomato,12\r\nbasil,30\r\n' >"$work/seed-list.csv"
printf 'bed 1: tomatoes\nbed 2: basil, parsley\n' >"$work/bed-plan.txt"
"$cli" save "$work/docs/Garden notes.xml" --text-file "$work/note.txt" \
  --attach "$work/seed-list.csv" --attach "$work/bed-plan.txt" --no-password

Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
xdotool getmouselocation >/dev/null 2>&1 || { cat "$work/xvfb.log" >&2; exit 1; }

window() {  # waits for a window of that exact title and prints its id
  for _ in $(seq 100); do
    if id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) && [[ -n $id ]]; then
      echo "$id"
      return
    fi
    sleep 0.1
  done
  echo "screenshots: no window '$1'" >&2
  exit 1
}

"$work/prefix/bin/lockleaf" "$work/docs/Garden notes.xml" &
editor_pid=$!
main=$(window 'Garden notes.xml – Lockleaf')
# A new user's settings hide the attachments: View > Show attachments (its first item).
xdotool windowfocus --sync "$main" key alt+v
sleep 0.3
xdotool key Return
sleep 1
mkdir -p "$root/docs"
import -window "$main" "$root/docs/main-window.png"

# File > Send (five entries below New), the program password into the blue panel, and
# the friend's row ticked.
xdotool windowfocus --sync "$main" key alt+f
sleep 0.3
xdotool key Down Down Down Down Down Return
send=$(window 'Send to ...')
sleep 0.5
xdotool windowfocus --sync "$send" type --delay 30 "$password"
xdotool key Return
sleep 1
xdotool mousemove --window "$send" 22 55 click 1
xdotool mousemove 1000 700
sleep 0.5
import -window "$send" "$root/docs/send-window.png"
echo "screenshots: wrote docs/main-window.png and docs/send-window.png"
