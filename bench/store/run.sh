#!/usr/bin/env bash
# Save and open of attachments (64 MiB by default, half random bytes, half
# text) through lockleaf-cli, against two tool chains on the same files in the
# same run:
#   zip -6 | openssl enc -aes-192-cbc | base64 -w0, and back (base64 -d | openssl enc -d | unzip)
#   tar | gpg --batch --symmetric --armor, and back (gpg -d | tar -x)
# Rounds alternate between the three. Prints the medians, their ratios and the
# peak memory (/usr/bin/time) of our two commands.
# Usage: bench/store/run.sh [path/to/lockleaf-cli] [rounds] [MiB]
# The files go to BENCH_DIR when set, else to /dev/shm when it has room for
# them, else to TMPDIR (or /tmp); they are removed at the end.
set -euo pipefail

cli=${1:-$(cd "$(dirname "$0")/../.." && pwd)/build/bin/lockleaf-cli}
rounds=${2:-3}
mib=${3:-64}
for tool in zip unzip openssl base64 gpg tar awk /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
[[ -x "$cli" ]] || { echo "no lockleaf-cli at $cli" >&2; exit 1; }

# Inputs, three message forms and three extracted copies live at once.
need_kb=$((mib * 1024 * 10))
avail_kb() { df -Pk "$1" 2>/dev/null | awk 'NR == 2 { print $4 }'; }
if [[ -n ${BENCH_DIR:-} ]]; then
  base=$BENCH_DIR
elif [[ -d /dev/shm && -w /dev/shm && $(avail_kb /dev/shm) -gt $need_kb ]]; then
  base=/dev/shm
else
  base=${TMPDIR:-/tmp}
fi
(($(avail_kb "$base") > need_kb)) || { echo "$base has less than $((need_kb / 1024)) MiB free" >&2; exit 1; }
work=$(mktemp -d "$base/lockleaf-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/gnupg"
chmod 700 "$work/gnupg"
export GNUPGHOME="$work/gnupg"
# Our work files go to the same file system as the tools' output.
export TMPDIR=$work

half=$((mib * 1024 * 1024 / 2))
head -c $((half / 2)) /dev/urandom >"$work/in/random-1.bin"
head -c $((half / 2)) /dev/urandom >"$work/in/random-2.bin"
# Text of ordinary compressibility: random words from a small vocabulary.
# make_text SIZE SEED FILE
make_text() {
  awk -v size="$1" -v seed="$2" 'BEGIN {
    srand(seed);
    n = split("the of and to in is was that for on are with as his they be at one have this from or had by word but what some we can out other were all there when up use your how said an each she which do their time if will way about many then them write would like so these her long make thing see him two has look more day could go come did number sound no most people my over know water than call first who may down side been now find any new work part take get place made live where after back little only round man year came show every good me give our under name very through just form sentence great think say help low line differ turn cause much mean before move right boy old too same tell does set three want air well also play small end put home read hand port large spell add even land here must big high such follow act why ask men change went light kind off need house picture try us again animal point mother world near build self earth father", w, " ");
    total = 0;
    while (total < size) {
      line = "";
      len = 6 + int(rand() * 10);
      for (i = 0; i < len; i++) line = line w[1 + int(rand() * 200)] " ";
      line = line "\r";
      print line;
      total += length(line) + 1;
    }
  }' >"$3"
  truncate -s "$1" "$3"
}
make_text $((half / 2)) 1 "$work/in/text-1.txt"
make_text $((half / 2)) 2 "$work/in/text-2.txt"
files=(random-1.bin text-1.txt random-2.bin text-2.txt)
attach=()
for f in "${files[@]}"; do attach+=(--attach "$work/in/$f"); done
printf 'Benchmark body\r\n' >"$work/body.txt"
printf 'correct horse battery staple' >"$work/pw"
total_bytes=$(cat "${files[@]/#/$work/in/}" | wc -c)

# Runs a command under /usr/bin/time; appends "seconds kilobytes" to the named file.
timed() {
  local out=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/time.tmp" "$@"
  cat "$work/time.tmp" >>"$out"
}

ours_round() {
  rm -rf "$work/ours-out" "$work/ours.xml"
  timed "$work/t.save" "$cli" save "$work/ours.xml" --text-file "$work/body.txt" "${attach[@]}" --password-file "$work/pw"
  timed "$work/t.open" "$cli" open "$work/ours.xml" --password-file "$work/pw" --extract-to "$work/ours-out" >/dev/null
  for f in "${files[@]}"; do cmp -s "$work/in/$f" "$work/ours-out/$f" || { echo "lockleaf-cli round trip differs: $f" >&2; exit 1; }; done
}

pipeline_round() {
  rm -rf "$work/pipe-out" "$work/pipe.b64" "$work/pipe.zip"
  timed "$work/t.pipe" bash -c "cd '$work/in' && zip -q -6 - ${files[*]} | openssl enc -aes-192-cbc -pbkdf2 -pass file:'$work/pw' | base64 -w0 >'$work/pipe.b64' && base64 -d '$work/pipe.b64' | openssl enc -d -aes-192-cbc -pbkdf2 -pass file:'$work/pw' >'$work/pipe.zip' && unzip -q -o '$work/pipe.zip' -d '$work/pipe-out'"
}

gpg_round() {
  rm -rf "$work/gpg-out" "$work/gpg.asc"
  mkdir -p "$work/gpg-out"
  timed "$work/t.gpg" bash -c "cd '$work/in' && tar -cf - ${files[*]} | gpg --batch --quiet --yes --pinentry-mode loopback --passphrase-file '$work/pw' --symmetric --armor -o '$work/gpg.asc' && gpg --batch --quiet --pinentry-mode loopback --passphrase-file '$work/pw' -d '$work/gpg.asc' | tar -xf - -C '$work/gpg-out'"
}

for ((r = 1; r <= rounds; r++)); do
  ours_round
  pipeline_round
  gpg_round
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ours_total=$(paste -d' ' "$work/t.save" "$work/t.open" | awk '{ print $1 + $3 }' | median)
save_s=$(awk '{ print $1 }' "$work/t.save" | median)
open_s=$(awk '{ print $1 }' "$work/t.open" | median)
pipe_s=$(awk '{ print $1 }' "$work/t.pipe" | median)
gpg_s=$(awk '{ print $1 }' "$work/t.gpg" | median)
save_kb=$(awk '{ print $2 }' "$work/t.save" | sort -n | tail -1)
open_kb=$(awk '{ print $2 }' "$work/t.open" | sort -n | tail -1)

awk -v ours="$ours_total" -v save="$save_s" -v open="$open_s" -v pipe="$pipe_s" -v gpg="$gpg_s" \
    -v skb="$save_kb" -v okb="$open_kb" -v bytes="$total_bytes" -v rounds="$rounds" 'BEGIN {
  mib = bytes / 1048576;
  printf "attachments: %.0f MiB (half random, half text), %d rounds, medians\n", mib, rounds;
  printf "lockleaf-cli save + open:       %.2f s (save %.2f s, open %.2f s)\n", ours, save, open;
  printf "zip|openssl|base64 and back:    %.2f s   ratio ours/anchor = %.2f (target <= 0.4)\n", pipe, ours / pipe;
  printf "tar|gpg --symmetric and back:   %.2f s   ratio ours/anchor = %.2f (target <= 0.3)\n", gpg, ours / gpg;
  printf "peak memory save: %.1f MiB (target <= 64 MiB, whatever the size)\n", skb / 1024;
  printf "peak memory open: %.1f MiB (target <= 64 MiB, whatever the size)\n", okb / 1024;
}'
