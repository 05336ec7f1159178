#!/usr/bin/env python3
"""Writes the small seed inputs of the fuzz harnesses into fuzz/corpus/.

Each seed is a valid (or nearly valid) file of a kind the reader meets, a
few KB at most, so the fuzzer starts from inputs that reach deep into the
reader. JPEG and AVI seeds are made with ffmpeg. Run it again after changing
a seed; the files it writes are kept in the tree.
"""
import os
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def put(harness, name, data):
    folder = os.path.join(CORPUS, harness)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# FITS: 80-character cards in 2880-byte records, big-endian data.
def card(key, value=None, comment=None):
    if value is None:
        text = key.ljust(80)
    else:
        text = f"{key:<8}= {value:>20}"
        if comment:
            text += f" / {comment}"
    return text.ljust(80)[:80]


def fits(bitpix, width, height, pixels, extra=()):
    cards = [card("SIMPLE", "T"), card("BITPIX", str(bitpix)), card("NAXIS", "2"),
             card("NAXIS1", str(width)), card("NAXIS2", str(height))]
    cards += [card(k, v) for k, v in extra]
    cards.append(card("END"))
    header = "".join(cards).encode()
    header += b" " * (-len(header) % 2880)
    fmt = {8: "B", 16: "h", 32: "i"}[bitpix]
    data = struct.pack(">" + fmt * len(pixels), *pixels)
    data += b"\0" * (-len(data) % 2880)
    return header + data


def fits_seeds():
    put("fits", "int16-bzero.fit",
        fits(16, 4, 3, [i * 1000 - 6000 for i in range(12)],
             [("BZERO", "32768"), ("BSCALE", "1"), ("EXPTIME", "2.5"),
              ("DATE-OBS", "'2024-03-05T22:13:20.5'")]))
    put("fits", "uint8-olddate.fit",
        fits(8, 3, 2, [0, 50, 100, 150, 200, 255],
             [("DATE-OBS", "'05/03/24'"), ("TIME-OBS", "'22:13:20'"), ("EXPTIME", "0.04")]))
    put("fits", "int32-scaled.fit",
        fits(32, 2, 2, [-5, 0, 70000, 2**31 - 1], [("BZERO", "1.5"), ("BSCALE", "0.25")]))
    # The header alone: the data are missing.
    put("fits", "header-only.fit", fits(16, 640, 480, [])[:2880])


# Bitmaps: file header, 40-byte info header, optional masks or colour table,
# bottom-up rows padded to 4 bytes.
def bmp(width, height, bits, rows, compression=0, extra=b"", colours=0):
    row_bytes = (width * bits // 8 + 3) & ~3
    pixels = b"".join(r.ljust(row_bytes, b"\0") for r in rows)
    off = 14 + 40 + len(extra)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels),
                       2835, 2835, colours, 0)
    head = struct.pack("<2sIHHI", b"BM", off + len(pixels), 0, 0, off)
    return head + info + extra + pixels


def bmp_seeds():
    grey_table = b"".join(bytes([i, i, i, 0]) for i in range(256))
    put("dibframe", "grey8.bmp", bmp(5, 3, 8, [bytes(range(r, r + 5)) for r in range(3)],
                                     extra=grey_table, colours=256))
    put("dibframe", "bgr24.bmp", bmp(3, 2, 24, [bytes(range(9)), bytes(range(9, 18))]))
    put("dibframe", "rgb565.bmp", bmp(3, 2, 16, [b"\x1f\x00\xe0\x07\x00\xf8"] * 2, 3,
                                      struct.pack("<III", 0xF800, 0x07E0, 0x001F)))
    put("dibframe", "bgrx32.bmp", bmp(2, 2, 32, [bytes(range(8)), bytes(range(8, 16))], 3,
                                      struct.pack("<III", 0xFF0000, 0xFF00, 0xFF)))
    top_down = bmp(3, 2, 24, [bytes(range(9)), bytes(range(9, 18))])
    put("dibframe", "topdown24.bmp", top_down[:22] + struct.pack("<i", -2) + top_down[26:])


def text_seeds():
    matrix = [1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0]
    put("rawmatrix", "identity.mix", "".join(f"{v:.6f}\n" for v in matrix))
    put("rawmatrix", "odd.mix", "1.25\r\n-0.5\r\nnan\r\n\r\n1e308\r\nx\r\n0.333333\r\n")

    put("settingsfile", "settings.conf",
        "# Nightjar settings\n"
        "[SOFTWARE\\Tarnhill\\Nightjar\\3.4]\n"
        'DIR text "/home/observer/images/"\n'
        "FRAMES int 25\n"
        "BLACK double 0.05\n"
        "GAMMA float 1.5\n"
        "FTPP binary 00ff10a5\n"
        'ESC text "tab\\there \\"quoted\\" \\\\ \\x01"\n'
        "\n[Other\\Key]\n"
        "NAN double nan\n"
        "NEG int -2147483648\n")

    lines = ["25", "12", "1", "956", "3", "2", "40", "120", "300", "60000", "1", "888",
             "3", "1", "2", "255", "128", "0", "30000", "25", "1", "1", "0", "1", "0",
             "1", "0", "1", "0", "1", "0", "0.050000", "0.995000", "/home/observer/images/",
             "m42_", "ftp.example.com", "observer",
             "protected:" + "00" * 12 + "a5" * 20, "image.jpg", "upload", "Tonight"]
    put("configfile", "full.cfg", "\n".join(lines) + "\n")
    put("configfile", "short-crlf.cfg", "\r\n".join(lines[:14]) + "\r\n")


# V4L2 frames: format index, width, height and bytes per line (16-bit
# little-endian each, as the harness reads them), then the raw frame.
def frame_seeds():
    formats = {"yuyv": (0, 2), "uyvy": (1, 2), "grey": (2, 1), "rgb24": (3, 3),
               "bgr24": (4, 3), "sbggr8": (5, 1), "srggb8": (8, 1)}
    width, height = 6, 4
    for name, (index, depth) in formats.items():
        stride = width * depth + 2  # padded rows, as many drivers deliver
        layout = struct.pack("<BHHH", index, width - 1, height - 1, stride)
        put("v4l2pixels", name, layout + bytes((i * 37) & 255 for i in range(stride * height)))


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", *args], check=True)


def media_seeds():
    with tempfile.TemporaryDirectory() as tmp:
        jpeg = os.path.join(tmp, "f.jpg")
        ffmpeg("-f", "lavfi", "-i", "testsrc=size=16x8", "-frames:v", "1", "-q:v", "8", jpeg)
        with open(jpeg, "rb") as f:
            put("mjpeg", "16x8.jpg", struct.pack("<HH", 15, 7) + f.read())

        source = ["-f", "lavfi", "-i", "testsrc=size=8x4:rate=5", "-frames:v", "3"]
        for name, codec in [("bgr24.avi", ["-c:v", "rawvideo", "-pix_fmt", "bgr24"]),
                            ("grey.avi", ["-c:v", "rawvideo", "-pix_fmt", "gray"]),
                            ("mjpeg.avi", ["-c:v", "mjpeg", "-q:v", "10"])]:
            out = os.path.join(tmp, name)
            ffmpeg(*source, *codec, out)
            with open(out, "rb") as f:
                put("avifile", name, f.read())


if __name__ == "__main__":
    fits_seeds()
    bmp_seeds()
    text_seeds()
    frame_seeds()
    media_seeds()
