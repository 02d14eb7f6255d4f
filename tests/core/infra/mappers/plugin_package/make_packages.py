#!/usr/bin/env python3
"""Writes the plug-in package fixtures into the folder given as the first argument.

Every defect a package reader must refuse is made here from a plain zip, by zipfile itself
or by patching the header fields zipfile cannot set (encryption flag, declared sizes).
"""

import io
import struct
import sys
import warnings
import zipfile
import zlib
from pathlib import Path

MANIFEST = b'{"id": "fixture"}'
SCRIPT = b"export function read() { return 0; }\n"


def png(width, height, tail=b""):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    rows = b"".join(b"\x00" + b"\x80" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"") + tail)


def archive(entries, method=zipfile.ZIP_DEFLATED):
    """entries: (name, bytes) or (ZipInfo, bytes)."""
    out = io.BytesIO()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # repeated names are wanted here
        with zipfile.ZipFile(out, "w", method) as z:
            for name, data in entries:
                z.writestr(name, data)
    return bytearray(out.getvalue())


def headers(data, signature):
    at = data.find(signature)
    while at >= 0:
        yield at
        at = data.find(signature, at + 4)


def patch(data, index, local_offset, central_offset, fmt, value):
    """Sets one field of entry `index` in its local header and its central record."""
    local = list(headers(data, b"PK\x03\x04"))[index]
    central = list(headers(data, b"PK\x01\x02"))[index]
    if local_offset is not None:
        struct.pack_into(fmt, data, local + local_offset, value)
    struct.pack_into(fmt, data, central + central_offset, value)


def flags_or(data, index, bits):
    local = list(headers(data, b"PK\x03\x04"))[index]
    central = list(headers(data, b"PK\x01\x02"))[index]
    for at in (local + 6, central + 8):
        struct.pack_into("<H", data, at, struct.unpack_from("<H", data, at)[0] | bits)


def info(name, method=zipfile.ZIP_DEFLATED, system=None, attributes=None):
    zi = zipfile.ZipInfo(name)
    zi.compress_type = method
    if system is not None:
        zi.create_system = system
    if attributes is not None:
        zi.external_attr = attributes
    return zi


def exact_size_archive(total):
    """manifest.json plus a stored icon.png padded so the archive has exactly `total` bytes."""
    icon_size = total // 2
    for _ in range(3):
        data = archive([("manifest.json", MANIFEST), (info("icon.png", zipfile.ZIP_STORED),
                                                      png(64, 64).ljust(icon_size, b"\0"))])
        icon_size += total - len(data)
    assert len(data) == total, len(data)
    return data


def fixtures():
    f = {}
    f["stored"] = archive([("manifest.json", MANIFEST), ("main.js", SCRIPT)], zipfile.ZIP_STORED)
    f["deflated"] = archive([("manifest.json", MANIFEST), ("main.js", SCRIPT)], zipfile.ZIP_DEFLATED)
    f["icon-64x64"] = archive([("manifest.json", MANIFEST), ("icon.png", png(64, 64))])
    f["icon-63x63"] = archive([("manifest.json", MANIFEST), ("icon.png", png(63, 63))])
    f["icon-64x65"] = archive([("manifest.json", MANIFEST), ("icon.png", png(64, 65))])
    f["icon-empty"] = archive([("manifest.json", MANIFEST), ("icon.png", b"")])
    f["icon-jpeg"] = archive([("manifest.json", MANIFEST), ("icon.png", b"\xff\xd8\xff" + b"\0" * 40)])
    f["script-empty"] = archive([("manifest.json", MANIFEST), ("main.js", b"")])
    f["script-only"] = archive([("main.js", SCRIPT)])
    f["no-entries"] = archive([])
    f["seventeen"] = archive([("manifest.json", MANIFEST)] * 17)
    f["sixteen-duplicate"] = archive([("manifest.json", MANIFEST), ("main.js", SCRIPT)] +
                                     [("manifest.json", MANIFEST)] * 14)
    f["directory"] = archive([("manifest.json", MANIFEST), ("docs/", b"")])
    f["dos-directory"] = archive([(info("main.js", attributes=0x10), b"")])
    f["parent"] = archive([("../manifest.json", MANIFEST)])
    f["inner-parent"] = archive([("a/../manifest.json", MANIFEST)])
    f["backslash"] = archive([("a\\b", MANIFEST)])
    f["colon"] = archive([("c:manifest.json", MANIFEST)])
    f["absolute"] = archive([("/manifest.json", MANIFEST)])
    f["capital"] = archive([("Manifest.json", MANIFEST)])
    f["subfolder"] = archive([("sub/manifest.json", MANIFEST)])
    f["symlink"] = archive([(info("manifest.json", zipfile.ZIP_STORED, 3, 0o120777 << 16), b"target")])
    f["unix-file"] = archive([(info("manifest.json", system=3, attributes=0o100644 << 16), MANIFEST)])
    encrypted = archive([("manifest.json", MANIFEST)], zipfile.ZIP_STORED)
    flags_or(encrypted, 0, 0x0001)
    f["encrypted"] = encrypted
    f["bzip2"] = archive([(info("manifest.json", zipfile.ZIP_BZIP2), MANIFEST)])
    f["manifest-limit"] = archive([("manifest.json", b" " * 262144)])
    f["manifest-over"] = archive([("manifest.json", b" " * 262145)])
    f["script-over"] = archive([("manifest.json", MANIFEST), ("main.js", b" " * 1048577)])
    f["archive-limit"] = exact_size_archive(2097152)
    f["archive-over"] = exact_size_archive(2097153)
    # A zip bomb that declares its size: 2 GB of manifest.
    declared = archive([("manifest.json", b"\0" * 1000)])
    patch(declared, 0, 22, 24, "<I", 0x80000000)
    f["bomb-declared"] = declared
    # One that lies about it: 200 KB of zeros declared as 100 bytes.
    lying = archive([("manifest.json", b"\0" * 200000)])
    patch(lying, 0, 22, 24, "<I", 100)
    f["bomb-lying"] = lying
    short = archive([("manifest.json", MANIFEST)], zipfile.ZIP_STORED)
    patch(short, 0, 22, 24, "<I", len(MANIFEST) + 5)
    patch(short, 0, 18, 20, "<I", len(MANIFEST) + 5)
    f["size-mismatch"] = short
    crc = archive([("manifest.json", MANIFEST)], zipfile.ZIP_STORED)
    crc[list(headers(crc, b"PK\x03\x04"))[0] + 30 + len("manifest.json")] ^= 0x01
    f["crc-mismatch"] = crc
    whole = archive([("manifest.json", MANIFEST), ("main.js", SCRIPT)])
    f["truncated-directory"] = whole[:list(headers(whole, b"PK\x01\x02"))[1] + 10] + whole[-22:]
    f["truncated-end"] = whole[:-10]
    # A zip64 end record that claims 2^40 entries for a directory of one.
    body = whole[:whole.rfind(b"PK\x05\x06")]
    first = body.find(b"PK\x01\x02")
    count = 1 << 40
    f["zip64-entries"] = (body + struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count,
                                             len(body) - first, first)
                          + struct.pack("<IIQI", 0x07064B50, 0, len(body), 1)
                          + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF,
                                        0xFFFFFFFF, 0))
    return f


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, data in fixtures().items():
        (out / (name + ".emap")).write_bytes(bytes(data))


if __name__ == "__main__":
    main()
