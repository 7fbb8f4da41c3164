# Turns PNG pictures (8-bit, non-interlaced, as rsvg-convert writes them) into packed DIBs: a BITMAPINFOHEADER
# for a 32-bit top-down bitmap followed by its pixels in blue, green, red, alpha with premultiplied colour, the
# form an image list takes as it is. The program then shows its pictures without decoding any.
#   python3 PngToDib.py INPUT.png OUTPUT.dib [INPUT.png OUTPUT.dib ...]
import struct
import sys
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3, 4: 2, 6: 4}  # grey, RGB, grey with alpha, RGB with alpha


def fail(name, why):
    sys.exit(f"PngToDib: {name}: {why}")


def read_png(name):
    with open(name, "rb") as file:
        data = file.read()
    if not data.startswith(PNG_SIGNATURE):
        fail(name, "not a PNG file")
    at = len(PNG_SIGNATURE)
    header = None
    compressed = bytearray()
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
    if header is None:
        fail(name, "no IHDR chunk")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in CHANNELS or interlace != 0:
        fail(name, f"only 8-bit non-interlaced pictures are read (depth {depth}, colour type {colour})")
    channels = CHANNELS[colour]
    raw = zlib.decompress(bytes(compressed))
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        row = bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            left = row[x - channels] if x >= channels else 0
            up = previous[x]
            upper_left = previous[x - channels] if x >= channels else 0
            if kind == 1:
                row[x] = (row[x] + left) & 0xFF
            elif kind == 2:
                row[x] = (row[x] + up) & 0xFF
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - upper_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upper_left)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else upper_left
                row[x] = (row[x] + predictor) & 0xFF
            elif kind != 0:
                fail(name, f"unknown filter {kind}")
        rows.append(row)
        previous = row
    pixels = []
    for row in rows:
        for x in range(width):
            px = row[x * channels:(x + 1) * channels]
            if channels == 1:
                pixels.append((px[0], px[0], px[0], 255))
            elif channels == 2:
                pixels.append((px[0], px[0], px[0], px[1]))
            elif channels == 3:
                pixels.append((px[0], px[1], px[2], 255))
            else:
                pixels.append(tuple(px))
    return width, height, pixels


def write_dib(name, width, height, pixels):
    out = bytearray(struct.pack("<IiiHHIIiiII", 40, width, -height, 1, 32, 0, width * height * 4, 0, 0, 0, 0))
    for red, green, blue, alpha in pixels:
        premultiply = lambda c: (c * alpha + 127) // 255
        out += bytes((premultiply(blue), premultiply(green), premultiply(red), alpha))
    with open(name, "wb") as file:
        file.write(out)


def main(arguments):
    if not arguments or len(arguments) % 2:
        sys.exit("usage: PngToDib.py INPUT.png OUTPUT.dib [INPUT.png OUTPUT.dib ...]")
    for source, target in zip(arguments[0::2], arguments[1::2]):
        write_dib(target, *read_png(source))


if __name__ == "__main__":
    main(sys.argv[1:])
