#!/usr/bin/env python3
"""Builds one frame-figure cartridge: make_bench_cart.py CA65 LD65 SOURCE CFG OUT.nes MAPPER
PRG16 CHR8 FLAGS6 [DEFINE=VALUE...].

ca65/ld65 make one 8 KiB chunk, copied into every 8 KiB PRG bank; CHR ROM gets patterns that
differ per tile, row and 1 KiB bank, so a bank switch shows on the screen."""
import os
import subprocess
import sys


def chr_rom(units):
    out = bytearray()
    for bank in range(units * 8):
        for tile in range(64):
            for plane in range(2):
                for row in range(8):
                    v = (tile * 0x1D + row * 0x45 + bank * 0x93 + plane * 0x3B) & 0xFF
                    out.append(v ^ (v >> 3) if plane else v)
    return out


def main(ca65, ld65, source, config, target, mapper, prg, chr_units, flags6, *defines):
    mapper, prg, chr_units, flags6 = int(mapper), int(prg), int(chr_units), int(flags6)
    stem = os.path.splitext(target)[0]
    subprocess.run([ca65, *[f"-D{d}" for d in defines], f"-DBOARD={mapper}", "-o", stem + ".o",
                    source], check=True)
    subprocess.run([ld65, "-C", config, "-o", stem + ".bin", stem + ".o"], check=True)
    with open(stem + ".bin", "rb") as f:
        chunk = f.read()
    if len(chunk) != 0x2000:
        sys.exit("ld65 output is not one 8 KiB chunk")
    header = bytes([0x4E, 0x45, 0x53, 0x1A, prg, chr_units, ((mapper & 0x0F) << 4) | flags6,
                    mapper & 0xF0]) + bytes(8)
    with open(target, "wb") as f:
        f.write(header + chunk * (prg * 2) + chr_rom(chr_units))


if __name__ == "__main__":
    main(*sys.argv[1:])
