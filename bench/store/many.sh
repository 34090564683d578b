#!/usr/bin/env bash
# A message with many small attachments (100,000 by default, 200 to 2,200
# bytes of text each): lockleaf-cli save, open --extract-to and open --json
# (the listing), against the same files through
#   zip -6 | openssl enc -aes-192-cbc | base64 -w0, and back (base64 -d |
#   openssl enc -d | unzip), and the listing by unzip -l
# in the same run, rounds alternating. Prints the medians, their ratio and
# the peak memory of our commands per entry, above what the same command
# takes for a message with one of these attachments.
# Usage: bench/store/many.sh [path/to/lockleaf-cli] [rounds] [entries]
# The files go to BENCH_DIR when set, else to TMPDIR (or /tmp); they are removed
# at the end.
set -euo pipefail

cli=${1:-$(cd "$(dirname "$0")/../.." && pwd)/build/bin/lockleaf-cli}
rounds=${2:-3}
count=${3:-100000}
for tool in zip unzip openssl base64 awk /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
[[ -x "$cli" ]] || { echo "no lockleaf-cli at $cli" >&2; exit 1; }
cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")

work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/lockleaf-many-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"
# Our work files go to the same file system as the tools' output.
export TMPDIR=$work

awk -v n="$count" -v dir="$work/in" 'BEGIN {
  srand(7);
  split("alpha beta gamma delta lorem ipsum dolor sit amet note list item total", w, " ");
  for (i = 1; i <= n; i++) {
    f = sprintf("%s/f%06d.txt", dir, i);
    size = 200 + int(rand() * 2000);
    s = "";
    while (length(s) < size) s = s w[1 + int(rand() * 13)] " ";
    printf "%s\r\n", s > f;
    close(f);
  }
}'
printf 'Benchmark body\r\n' >"$work/body.txt"
printf 'correct horse battery staple' >"$work/pw"
data_kb=$(du -sk --apparent-size "$work/in" | awk '{ print $1 }')

# One --attach per file: the argument list needs more room than the default.
ulimit -s 65536
args=()
for f in $(cd "$work/in" && ls); do args+=(--attach "$f"); done

# Runs a command under /usr/bin/time; appends "seconds kilobytes" to the named file.
timed() {
  local out=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/time.tmp" "$@"
  cat "$work/time.tmp" >>"$out"
}

ours_round() {
  rm -rf "$work/ours-out" "$work/ours.xml"
  (cd "$work/in" && timed "$work/t.save" "$cli" save "$work/ours.xml" --text-file "$work/body.txt" "${args[@]}" \
    --password-file "$work/pw")
  timed "$work/t.open" "$cli" open "$work/ours.xml" --password-file "$work/pw" --extract-to "$work/ours-out" >/dev/null
  timed "$work/t.list" "$cli" open "$work/ours.xml" --password-file "$work/pw" --json >"$work/list.json"
  diff -r -q "$work/in" "$work/ours-out" >/dev/null || { echo "lockleaf-cli round trip differs" >&2; exit 1; }
  local listed
  listed=$(grep -o '"name":' "$work/list.json" | wc -l)
  ((listed >= 2 * count)) || { echo "the listing names $listed of $count entries" >&2; exit 1; }
}

pipeline_round() {
  rm -rf "$work/pipe-out" "$work/pipe.b64" "$work/pipe.zip"
  timed "$work/t.pipe" bash -c "cd '$work/in' && zip -q -6 -r - . | openssl enc -aes-192-cbc -pbkdf2 -pass file:'$work/pw' | base64 -w0 >'$work/pipe.b64' && base64 -d '$work/pipe.b64' | openssl enc -d -aes-192-cbc -pbkdf2 -pass file:'$work/pw' >'$work/pipe.zip' && unzip -q -o '$work/pipe.zip' -d '$work/pipe-out' && base64 -d '$work/pipe.b64' | openssl enc -d -aes-192-cbc -pbkdf2 -pass file:'$work/pw' >'$work/pipe.zip' && unzip -l '$work/pipe.zip' >/dev/null"
}

# The same commands on one attachment: the memory every message takes.
(cd "$work/in" && timed "$work/b.save" "$cli" save "$work/one.xml" --text-file "$work/body.txt" --attach f000001.txt \
  --password-file "$work/pw")
timed "$work/b.open" "$cli" open "$work/one.xml" --password-file "$work/pw" --extract-to "$work/one-out" >/dev/null
timed "$work/b.list" "$cli" open "$work/one.xml" --password-file "$work/pw" --json >/dev/null

for ((r = 1; r <= rounds; r++)); do
  ours_round
  pipeline_round
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ours_total=$(paste -d' ' "$work/t.save" "$work/t.open" "$work/t.list" | awk '{ print $1 + $3 + $5 }' | median)
col() { awk -v c="$2" '{ print $c }' "$work/$1"; }
save_s=$(col t.save 1 | median)
open_s=$(col t.open 1 | median)
list_s=$(col t.list 1 | median)
pipe_s=$(col t.pipe 1 | median)
save_kb=$(col t.save 2 | sort -n | tail -1)
open_kb=$(col t.open 2 | sort -n | tail -1)
list_kb=$(col t.list 2 | sort -n | tail -1)
base_save_kb=$(col b.save 2)
base_open_kb=$(col b.open 2)
base_list_kb=$(col b.list 2)

awk -v ours="$ours_total" -v save="$save_s" -v open="$open_s" -v list="$list_s" -v pipe="$pipe_s" -v n="$count" \
    -v skb="$save_kb" -v okb="$open_kb" -v lkb="$list_kb" -v dkb="$data_kb" -v rounds="$rounds" \
    -v bskb="$base_save_kb" -v bokb="$base_open_kb" -v blkb="$base_list_kb" 'BEGIN {
  printf "attachments: %d files, %.1f MiB, %d rounds, medians\n", n, dkb / 1024, rounds;
  printf "lockleaf-cli save + open + list:   %.2f s (save %.2f s, open %.2f s, list %.2f s)\n", ours, save, open, list;
  printf "zip|openssl|base64, back, unzip -l: %.2f s   ratio ours/anchor = %.2f (target <= 2)\n", pipe, ours / pipe;
  printf "peak memory save: %.1f MiB, %.0f bytes per entry above one entry (target <= 1024)\n", skb / 1024, (skb - bskb) * 1024 / n;
  printf "peak memory open: %.1f MiB, %.0f bytes per entry above one entry (target <= 1024)\n", okb / 1024, (okb - bokb) * 1024 / n;
  printf "peak memory list: %.1f MiB, %.0f bytes per entry above one entry (target <= 1024)\n", lkb / 1024, (lkb - blkb) * 1024 / n;
}'
