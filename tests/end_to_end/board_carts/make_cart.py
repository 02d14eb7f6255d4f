#!/usr/bin/env python3
"""Builds one board test cartridge: make_cart.py CA65 LD65 FAMILY.s NAME OUT.nes.

The board's line in the family source (";@ NAME PLUGIN DEFINE=VALUE...") gives the ca65
defines, read here at build time so that editing a line rebuilds the cartridge. ld65 makes the
16-byte iNES header and one 8 KiB PRG chunk; the chunk is copied into every 8 KiB PRG bank with
the bank number in its first two bytes, and CHR ROM, if the header has one, gets its 1 KiB bank
number in the first two bytes of each 1 KiB."""
import os
import subprocess
import sys


def defines_of(source, name):
    with open(source, encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 3 and fields[0] == ";@" and fields[1] == name:
                return fields[3:]
    sys.exit(f"{source}: no board {name}")


def tagged_rom(image):
    header, chunk = image[:16], image[16:]
    if len(chunk) != 0x2000 or header[:4] != b"NES\x1a":
        sys.exit("ld65 output is not a header and an 8 KiB chunk")
    nes2 = header[7] & 0x0C == 0x08
    prg_units = header[4] | ((header[9] & 0x0F) << 8 if nes2 else 0)
    chr_units = header[5] | ((header[9] >> 4) << 8 if nes2 else 0)
    out = bytearray(header)
    for bank in range(prg_units * 2):
        out += bytes([bank & 0xFF, bank >> 8]) + chunk[2:]
    for bank in range(chr_units * 8):
        out += bytes([bank & 0xFF, bank >> 8]) + bytes(0x3FE)
    return out


def main(ca65, ld65, source, name, target):
    here = os.path.dirname(os.path.abspath(__file__))
    stem = os.path.splitext(target)[0]
    defines = [f"-D{d}" for d in defines_of(source, name)]
    subprocess.run([ca65, *defines, "-I", here, "-o", stem + ".o", source], check=True)
    subprocess.run([ld65, "-C", os.path.join(here, "cart.cfg"), "-o", stem + ".bin", stem + ".o"],
                   check=True)
    with open(stem + ".bin", "rb") as f:
        rom = tagged_rom(f.read())
    with open(target, "wb") as f:
        f.write(rom)


if __name__ == "__main__":
    main(*sys.argv[1:])
