#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/ (replacing what is
# there). Needs a built zanpack: fuzz/make_corpus.sh [ZANPACK] (default: build-fuzz's).
set -euo pipefail
cd "$(dirname "$0")/.."
zanpack=$(realpath "${1:-build-fuzz/tools/zanpack/zanpack}")
corpus=fuzz/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for target in lz_decode lz_round_trip lz_file lz_header trailer_layout answer_matcher intel_hex; do
  rm -rf "${corpus:?}/$target"
  mkdir -p "$corpus/$target"
done

# Plain files: a small Intel HEX image, text that repeats, a run of zeros, one letter.
python3 scripts/make_hex.py "$work/image.hex" --bytes 1200 --seed 7
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
with open(work + "/notes.txt", "wb") as f:
    f.write(b"ATI3\r\nZAN 56K q3 V1.56\r\nOK\r\n" * 12 + b"Boot>" + b"=" * 100 + b"\r\n")
with open(work + "/zeros.bin", "wb") as f:
    f.write(bytes(600))
with open(work + "/a.txt", "wb") as f:
    f.write(b"a")
PY

# Members made by zanpack, whole (file routines, header) and as streams behind a chunk byte
# (decoder); the plain files behind a chunk byte (round trip).
chunk=0
for plain in image.hex notes.txt zeros.bin a.txt; do
  (cd "$work" && "$zanpack" compress "$plain" "$plain.lz")
  name=${plain%.*}
  cp "$work/$plain.lz" "$corpus/lz_file/$name.lz"
  cp "$work/$plain.lz" "$corpus/lz_header/$name.lz"
  { printf "\\x$(printf %02x $chunk)"; tail -c +44 "$work/$plain.lz"; } >"$corpus/lz_decode/$name"
  { printf "\\x$(printf %02x $((chunk + 200)))"; cat "$work/$plain"; } >"$corpus/lz_round_trip/$name"
  chunk=$((chunk + 17))
done
cp "$work/notes.txt" "$corpus/lz_file/plain.txt"
# Past the ring for the round trip: some 8 KB of Intel HEX (its inputs end at 8192 bytes), so
# that strings leave the encoder's dictionary as the ring wraps.
python3 scripts/make_hex.py "$work/long.hex" --bytes 8000 --seed 8
{ printf '\xc8'; head -c 8100 "$work/long.hex"; } >"$corpus/lz_round_trip/past-the-ring"
# Past the 32000-byte output block: a stream of long references (34568 bytes out) for the
# decoder. (The encoder's own block boundary needs some 30 KB that do not compress: too slow
# for fuzzing, the LZ tests cover it.)
python3 - "$corpus" <<'PY'
import sys
corpus = sys.argv[1]
group = bytes([0]) + bytes([0xEE, 0xFF]) * 8  # eight references of 18 bytes at ring 4078
with open(corpus + "/lz_decode/long-run", "wb") as f:
    f.write(bytes([255]) + b"\xffZAN 56K!" + group * 240)
PY
head -c 43 "$work/image.hex.lz" >"$corpus/lz_header/header-only"

# Trailers: the example (no boot member, a 186994-byte main member, English, country 0) with
# its own file length 215145 + a program of 40000 bytes, and at the edges; one with both
# members and every country; one with overlong lengths.
python3 - "$corpus/trailer_layout" <<'PY'
import struct, sys
out = sys.argv[1]

def text(s, width):
    b = s.encode("cp1252")
    return bytes([len(b)]) + b + bytes(width - len(b))

def trailer(boot, main, boot_model, main_model, ignore, built_for, ati3, language, countries):
    t = struct.pack("<II", boot, main) + text(boot_model, 8) + text(main_model, 8)
    t += bytes([ignore]) + text(built_for, 50) + text(ati3, 49) + bytes([language])
    t += bytes(1 if i in countries else 0 for i in range(25))
    t += bytes(193 - len(t))
    assert len(t) == 193
    return t

example = trailer(0, 186994, "", "Q3MAIN", 0, "ZAN 56K q3 for Europe", "ZAN 56K q3", 0, {0})
cases = {
    "example": example + b"\x00" + struct.pack("<q", 215145 + 40000),
    "example-edge": example + b"\x01" + struct.pack("<q", -1),
    "both-members": trailer(30000, 180000, "Q3BOOT", "Q3MAIN", 1, "Built for everyone", "ZAN 56K q3 V1.56", 3, set(range(25))) + b"\x01" + struct.pack("<q", 0),
    "overlong": trailer(0x7FFFFFFF, 0x7FFFFFFF, "x" * 8, "y" * 8, 2, "z" * 50, "w" * 49, 9, {24}) + b"\x00" + struct.pack("<q", 1 << 40),
}
for name, data in cases.items():
    with open(out + "/" + name, "wb") as f:
        f.write(data)
PY

# Answer lists of the modem steps with what a modem sends back.
python3 - "$corpus/answer_matcher" <<'PY'
import struct, sys
out = sys.argv[1]
cases = {
    "at": ("OK^Boot>", b"AT\r\r\nOK\r\n"),
    "boot": ("OK^Boot>", b"\r\nboot>"),
    "ati3": ("ZAN 56K q3^Boot>", b"ATI3\r\r\nZAN 56K q3 V1.56\r\n\r\nOK\r\n"),
    "code": ("Starting Modem Code^Corrupt^Missing", b"ATGM\r\nCorrupt Modem Code\r\n"),
    "bootloader": ("ERROR^Boot>", b"ATGBOOT5\r\nERROR\r\n"),
    "country": ("B5", b"ATY14\r\r\nB5\r\n\r\nOK\r\n"),
    "verdict": ("Program was successful^Rx timeout^Invalid", b"Program was successful\r\n"),
    "restart": ("0001^001^^", b"0001 001"),
    "empty": ("", b"OK\r\n"),
}
for name, (answers, received) in cases.items():
    a = answers.encode("cp1252")
    with open(out + "/" + name, "wb") as f:
        f.write(struct.pack("<H", len(a)) + a + received)
PY

# Intel HEX texts: the small image, with LF line ends, every record type, and a bad checksum.
cp "$work/image.hex" "$corpus/intel_hex/image.hex"
tr -d '\r' <"$work/image.hex" >"$corpus/intel_hex/image-lf.hex"
printf ':020000040001F9\r\n:0400000500001234B1\r\n:020000021000EC\r\n:0400000300001000E9\r\n:03000000AABBCCCC\r\n:00000001FF' \
  >"$corpus/intel_hex/types.hex"
printf ':10000000000102030405060708090A0B0C0D0E0F78\n:00000001FE\n' >"$corpus/intel_hex/bad-checksum.hex"
