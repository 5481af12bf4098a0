#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<surface>/seed_*).

usage: make_seeds.py BUILD_DIR

BUILD_DIR is a plain build with the tool and the synthetic finger generator:
records and templates are made from synthetic fingers through the tool, image
crops from the same fingers; image files and device conversations are made
here. Corpus files that the fuzzers found (named by their hash) are left alone.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(surface, name, data):
    folder = os.path.join(HERE, "corpus", surface)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed_" + name), "wb") as f:
        f.write(data)


def read_pgm(path):
    data = open(path, "rb").read()
    fields, i = [], 2
    while len(fields) < 3:
        while data[i:i + 1].isspace():
            i += 1
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(int(data[i:j]))
        i = j
    w, h, _ = fields
    return w, h, data[i + 1:i + 1 + w * h]


# ---- image files -------------------------------------------------------------

def png(w, h, colour, depth, rows, interlace=0, extra=b""):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    ihdr = struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, interlace)
    raw = b"".join(b"\0" + r for r in rows)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def tiff(w, h, samples, pixels, big_endian=False):
    e = ">" if big_endian else "<"
    entries = [(256, 3, 1, w), (257, 3, 1, h), (258, 3, 1, 8), (259, 3, 1, 1),
               (262, 3, 1, 2 if samples == 3 else 1), (273, 4, 1, 0), (277, 3, 1, samples),
               (278, 3, 1, h), (279, 4, 1, len(pixels))]
    ifd_offset = 8
    data_offset = ifd_offset + 2 + 12 * len(entries) + 4
    out = (b"MM\0*" if big_endian else b"II*\0") + struct.pack(e + "I", ifd_offset)
    out += struct.pack(e + "H", len(entries))
    for tag, kind, count, value in entries:
        if tag == 273:
            value = data_offset
        if kind == 3:
            out += struct.pack(e + "HHIHH", tag, kind, count, value, 0)
        else:
            out += struct.pack(e + "HHII", tag, kind, count, value)
    return out + struct.pack(e + "I", 0) + pixels


def image_files():
    w, h = 16, 12
    grey = bytes((x * 16 + y * 5) & 255 for y in range(h) for x in range(w))
    rows = [grey[y * w:(y + 1) * w] for y in range(h)]
    write("image_file", "pgm", b"P5\n# seed\n16 12\n255\n" + grey)
    write("image_file", "pgm_maxval15", b"P5 16 12 15\n" + bytes(p & 15 for p in grey))
    write("image_file", "pgm_truncated", b"P5\n16 12\n255\n" + grey[:50])
    write("image_file", "pgm_huge", b"P5\n16384 16384\n255\n" + grey)
    write("image_file", "png_grey", png(w, h, 0, 8, rows))
    write("image_file", "png_grey16", png(w, h, 0, 16, [bytes(b for p in r for b in (p, p)) for r in rows]))
    write("image_file", "png_grey1", png(w, h, 0, 1, [bytes([0xA5, 0x5A]) for _ in rows]))
    write("image_file", "png_rgb", png(w, h, 2, 8, [bytes(b for p in r for b in (p, 255 - p, p // 2)) for r in rows]))
    write("image_file", "png_grey_alpha", png(w, h, 4, 8, [bytes(b for p in r for b in (p, 200)) for r in rows]))
    palette = b"".join(bytes((i, i, 255 - i)) for i in range(16))
    plte = struct.pack(">I", len(palette)) + b"PLTE" + palette + struct.pack(">I", zlib.crc32(b"PLTE" + palette) & 0xFFFFFFFF)
    write("image_file", "png_palette", png(w, h, 3, 8, [bytes(p & 15 for p in r) for r in rows], extra=plte))
    write("image_file", "png_interlaced", png(w, h, 0, 8, rows, interlace=1))
    write("image_file", "png_huge", png(1 << 20, 1 << 20, 0, 8, rows[:1]))
    write("image_file", "tiff_grey_ii", tiff(w, h, 1, grey))
    write("image_file", "tiff_grey_mm", tiff(w, h, 1, grey, big_endian=True))
    write("image_file", "tiff_rgb", tiff(w, h, 3, bytes(b for p in grey for b in (p, p // 2, 255 - p))))
    write("image_file", "tiff_truncated", tiff(w, h, 1, grey)[:120])


# ---- extraction, records and templates from synthetic fingers ----------------

def from_fingers(build):
    tool = os.path.join(build, "tools", "quorvane")
    synth = os.path.join(build, "sim", "synth", "quorvane_synth_tool")
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([synth, "--out", tmp, "--fingers", "2", "--impressions", "3"], check=True,
                       stdout=subprocess.DEVNULL)
        records = {}
        for finger in (1, 2):
            for imp in (1, 2, 3):
                pgm = os.path.join(tmp, f"{finger}_{imp}.pgm")
                rec = os.path.join(tmp, f"{finger}_{imp}.rec")
                if subprocess.run([tool, "extract", pgm, "-o", rec], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL).returncode == 0:
                    records[(finger, imp)] = open(rec, "rb").read()
        for (finger, imp), rec in sorted(records.items()):
            write("record", f"record_{finger}_{imp}", rec)
        first = sorted(records)[0]
        templ = os.path.join(tmp, "t.tpl")
        rec_path = os.path.join(tmp, "first.rec")
        open(rec_path, "wb").write(records[first])
        if subprocess.run([tool, "template", rec_path, "-o", templ], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0:
            write("record", "template", open(templ, "rb").read())
        pairs = [((1, 1), (1, 2)), ((1, 2), (1, 3)), ((1, 1), (2, 1)), ((2, 2), (2, 3))]
        for a, b in pairs:
            if a in records and b in records:
                write("match", f"pair_{a[0]}{a[1]}_{b[0]}{b[1]}", records[a] + records[b])
        for finger in (1, 2):
            trio = [records.get((finger, i)) for i in (1, 2, 3)]
            if all(trio):
                write("consolidate", f"finger_{finger}", b"".join(trio))

        # The extension functions (fuzz_ext_api.cpp): a choice byte, three
        # little-endian int32 sizes, then contents.
        def ext(name, choice, a, b, c, body):
            write("ext_api", name, bytes([choice]) + struct.pack("<iii", a, b, c) + body)
        if (1, 1) in records and (1, 2) in records:
            r11, r12 = records[(1, 1)], records[(1, 2)]
            ext("template", 1, 0, 1, 0, r11)
            ext("template_context", 0x81, 3, 1, 0, r11)
            ext("score", 3, 0, 0, 1, r11 + r12)
            ext("score_context", 0x83, 0, 0, 1, r11 + r12)
            ext("gallery", 4, 0, 2 * 3 + 1, 1 | (0 << 1) | (1 << 9) | (2 << 10), r11 + r12 + r11 + r12)
            ext("quality", 5, 0, 1, 0, r11)
        trio = [records.get((1, i)) for i in (1, 2, 3)]
        if all(trio):
            ext("consolidate", 2, 0, 1, 0, b"".join(trio))
        ext("version", 6, 64 * 2, 7, 0, b"")
        ext("refused", 7, -5, 0, 0, b"")

        # Extraction: a header choosing a size, then a crop of a finger whose
        # rows repeat to fill the image.
        w, h, pixels = read_pgm(os.path.join(tmp, "1_1.pgm"))
        ext("extract_sensor", 0, 0, 0, 1, pixels)
        ext("extract_context_small", 0x80, 1 | (60 << 2), 70, 1, pixels)
        def crop(x0, y0, cw, ch):
            return b"".join(pixels[(y0 + y) * w + x0:(y0 + y) * w + x0 + cw] for y in range(ch))
        write("extract", "sensor", bytes([0, 0, 0, 0, 0]) + pixels[w * 60:w * 90])       # 152 x 200, 30 rows
        write("extract", "square_64", struct.pack("<HHB", 64 + 6, 64 + 6, 1) + crop(40, 60, 64, 64))
        write("extract", "wide_96x48", struct.pack("<HHB", 96 + 6, 48 + 6, 1) + crop(20, 70, 96, 48))
        write("extract", "strip", struct.pack("<HHB", 399, 7 + 2, 2) + crop(0, 80, 64, 16))


# ---- device conversations ----------------------------------------------------
# The control bytes of fuzz/device/hostile_module.h: per USB request 5 = answer
# normally; a reply is mode 1 and 14 result bytes; a data head mode 1 (natural
# length); a data body mode 1 and up to 16 payload bytes; an image half 0 and
# a grey value. Per serial command 2 = one reply; per data packet 2.

def usb_send():
    return bytes([5])


def usb_reply(result=b""):
    return bytes([5, 1]) + result.ljust(14, b"\0")


def usb_command(result=b""):
    return usb_send() + usb_reply(result)


def devices():
    opened = bytes([0x00]) + usb_command()                       # drive C answers the probe
    detect = bytes([0]) + usb_command(b"\x01")
    capture = usb_command() + usb_command(struct.pack("<HH", 152, 200)) + bytes([5, 0, 0x80]) * 2
    info_block = b"QVMOD-01"
    info = usb_command(struct.pack("<H", len(info_block))) + bytes([5, 1]) + bytes([5, 1]) + info_block.ljust(10, b"\0")
    write("device", "usb_all", opened + detect + bytes([1]) + capture + bytes([2, 3]) + capture + bytes([3]) + info +
          bytes([4, 5, 0, 1]) + info + bytes([5, 6]) + usb_command())
    write("device", "usb_filler_then_reply", opened + bytes([0]) + usb_send() + bytes([2, 2]) + usb_reply(b"\x01"))
    write("device", "usb_odd_image", opened + bytes([2, 4, 255]) + usb_command() +
          usb_command(struct.pack("<HH", 15, 17)) + bytes([5, 0, 0x40]) * 2)

    # Enrollment: timeout 5 s, handler on; three attempts of mode 1, a finger
    # on, mode 0, capture, a 152 x 200 upload of impression k (image half mode
    # 2), then the lift (mode 1, finger gone); the last mode 1 on the way out.
    def attempt(k, last):
        a = usb_command() + usb_command(b"\x01") + usb_command() + usb_command()
        a += usb_command(struct.pack("<HH", 152, 200)) + bytes([5, 2, k]) * 2
        if not last:
            a += usb_command() + usb_command(b"\x00")
        return a
    enroll = bytes([0x00]) + usb_command() + bytes([6, 4, 1])
    enroll += attempt(0, False) + attempt(1, False) + attempt(2, True) + usb_command()
    write("device", "usb_enroll", enroll)

    def serial_reply(result=b""):
        return bytes([2, 1]) + result.ljust(14, b"\0")
    serial = bytes([0x01])
    serial += bytes([0]) + serial_reply(b"\x01")
    serial += bytes([1]) + serial_reply() + serial_reply(struct.pack("<HH", 16, 8)) + bytes([2, 1, 1]) + bytes(range(16))
    serial += bytes([3]) + serial_reply(struct.pack("<H", len(info_block))) + bytes([2, 1, 1]) + info_block.ljust(10, b"\0")
    write("device", "serial_all", serial)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    image_files()
    from_fingers(sys.argv[1])
    devices()


if __name__ == "__main__":
    main()
