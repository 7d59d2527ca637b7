#!/usr/bin/env bash
# Peak memory and time of flipbook and flipbook-tool on hostile inputs: sizes
# taken from files, damaged data sets and images, logs that are no logs. Each
# case runs under a 2 GiB address-space limit (ulimit -v) and /usr/bin/time
# -v, which gives its peak resident set; the bound a case must keep is 64 MB
# plus the size of the data set's real files (the demo game's).
#
#   bench/hostile_loading.sh BUILD_DIR
#
# BUILD_DIR holds flipbook, flipbook-tool, demo/ and demo-floppies/ (a
# release build). Prints one line per case: exit status, peak RSS, seconds,
# and the first line the program said.
set -euo pipefail

build="${1:?usage: bench/hostile_loading.sh BUILD_DIR}"
flipbook="$build/flipbook"
tool="$build/flipbook-tool"
for f in "$flipbook" "$tool" "$build/demo/r04.gcl" "$build/demo-floppies/disk01.img"; do
  [ -e "$f" ] || { echo "bench/hostile_loading.sh: $f is missing (build the release build first)" >&2; exit 2; }
done
command -v /usr/bin/time > /dev/null || { echo "bench/hostile_loading.sh: /usr/bin/time is missing (Debian package time)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

data_kb=$(( $(du -sb "$build/demo" | cut -f1) / 1024 ))
limit_kb=$(( 64 * 1024 + data_kb ))

data() {  # a fresh copy of the demo game's data folder
  rm -rf "$work/$1"
  cp -r "$build/demo" "$work/$1"
  echo "$work/$1"
}
floppies() {
  rm -rf "$work/$1"
  cp -r "$build/demo-floppies" "$work/$1"
  echo "$work/$1"
}

giant=$(data giant); truncate -s 64G "$giant/r44.rlc"
over=$(data over); truncate -s 4294967297 "$over/r04.rlc"
largest=$(data largest); truncate -s 4294967295 "$largest/r44.rlc"
junk=$(data junk); for i in 1 2 3 4 5; do head -c 50000000 /dev/zero > "$junk/junk$i.dat"; done
claims=$(floppies claims)
python3 - "$claims/disk02.img" << 'EOF'
import sys
path = sys.argv[1]
image = bytearray(open(path, 'rb').read())
at = image.find(b'R04     RLC')
image[at + 0x1C:at + 0x20] = b'\xff\xff\xff\xff'
open(path, 'wb').write(image)
EOF
cut=$(floppies cut); truncate -s 50000 "$cut/disk13.img"
head -c 52000 /dev/urandom > "$work/notes.img"
{ printf '0 tap '; head -c 50000000 /dev/zero | tr '\0' 'x'; printf '\n'; } > "$work/word.log"
python3 - "$work/big.png" << 'EOF'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 8192, 8192, 8, 2, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(b'\0' * 10)) + chunk(b'IEND', b'')
open(sys.argv[1], 'wb').write(png)
EOF
head -c 16777217 /dev/zero > "$work/u.bin"
fifo=$(data fifo); rm "$fifo/r04.gcl"; mkfifo "$fifo/r04.gcl"
link=$(data link); rm "$link/r04.gcl"; ln -s /etc/passwd "$link/r04.gcl"
stream_cut=$(data stream-cut); truncate -s -100 "$stream_cut/r12.rlc"
empty=$(data empty); : > "$empty/r16.gcl"
twice=$(data twice); cp "$twice/r16.gcl" "$twice/R16.GCL"
fifo_disk=$(floppies fifo-disk); rm "$fifo_disk/disk05.img"; mkfifo "$fifo_disk/disk05.img"
python3 - "$work/taps.log" "$work/most.log" << 'EOF'
import sys
# 8,000,000 events (a tap is two), far more than a log may have, and 524,288.
open(sys.argv[1], 'w').write('0 tap a\n' * 4000000)
open(sys.argv[2], 'w').write('0 tap a\n' * 262143 + '1 eject\n2 eject\n')
EOF

printf 'bound: 64 MB + %d KB of data set = %d KB\n\n' "$data_kb" "$limit_kb"
printf '%-44s %6s %10s %8s  %s\n' "case" "exit" "peak KB" "seconds" "said"
worst=0
measure() {
  local name="$1"
  shift
  local out="$work/out.txt" times="$work/time.txt"
  set +e
  ( ulimit -v 2097152; exec /usr/bin/time -v -o "$times" timeout 120 "$@" ) > "$out" 2>&1 < /dev/null
  local status=$?
  set -e
  local kb seconds said
  kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$times")
  seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$times")
  said=$(grep -v '^flipbook: playing' "$out" | head -1 | cut -c1-100)
  printf '%-44s %6s %10s %8s  %s\n' "$name" "$status" "${kb:-?}" "${seconds:-?}" "$said"
  [ -n "$kb" ] && [ "$kb" -gt "$worst" ] && worst=$kb
  return 0
}

measure "complete demo data set, 20 s played" "$flipbook" --headless --data "$build/demo" --seconds 20
measure "r44.rlc a sparse 64 GiB file" "$flipbook" --headless --data "$giant" --seconds 1
measure "r04.rlc of 4 GiB and 1 byte" "$flipbook" --headless --data "$over" --seconds 1
measure "r44.rlc of 4 GiB - 1 (zeros behind it)" "$flipbook" --headless --data "$largest" --seconds 20
measure "five 50 MB files no script names, 20 s" "$flipbook" --headless --data "$junk" --seconds 20
measure "floppy entry claiming FFFFFFFFh bytes" "$flipbook" --headless --floppy "$claims" --seconds 1
measure "floppy image cut to 50,000 bytes" "$flipbook" --headless --floppy "$cut" --seconds 1
measure "--floppy with a file that is no image" "$flipbook" --headless --floppy "$work/notes.img" --seconds 1
measure "--input /dev/zero" "$flipbook" --headless --demo --input /dev/zero --seconds 1
measure "--input with a 50 MB unknown word" "$flipbook" --headless --demo --input "$work/word.log" --seconds 1
measure "--input of 8,000,000 events (32 MB of taps)" "$flipbook" --headless --demo --input "$work/taps.log" --seconds 1
measure "--input of 524,288 events, the most" "$flipbook" --headless --demo --input "$work/most.log" --seconds 1
measure "a FIFO named like a script" "$flipbook" --headless --data "$fifo" --seconds 1
measure "a link out of the folder named r04.gcl" "$flipbook" --headless --data "$link" --seconds 1
measure "--data names a file" "$flipbook" --headless --data "$build/demo/r04.gcl" --seconds 1
measure "a stream cut short, 20 s" "$flipbook" --headless --data "$stream_cut" --seconds 20
measure "an empty script, 20 s" "$flipbook" --headless --data "$empty" --seconds 20
measure "two files of one DOS name, 20 s" "$flipbook" --headless --data "$twice" --seconds 20
measure "a FIFO among the floppy images" "$flipbook" --headless --floppy "$fifo_disk" --seconds 1
measure "img --to-img of an 8192x8192 header" "$tool" img --to-img "$work/big.png" "$work/out.img"
measure "pack of 16,777,217 bytes" "$tool" pack "$work/u.bin" "$work/u.pk"
measure "check of the 64 GiB folder" "$tool" check "$giant"
measure "check of the cut floppy set" "$tool" check "$cut"
measure "check of a floppy set with a FIFO" "$tool" check "$fifo_disk"
printf '\nworst peak: %d KB (bound %d KB)\n' "$worst" "$limit_kb"
