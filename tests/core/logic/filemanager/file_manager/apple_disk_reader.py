#!/usr/bin/env python3
"""Lists the files of an Apple DOS 3.3 (.dsk, DOS order) or ProDOS (.po, ProDOS order) 140 KB
image, written apart from the program from the published disk layouts, so that the tests check
the program's images with a reader that shares none of its code.

    apple_disk_reader.py dos IMAGE     one line a file: NAME<TAB>TYPE-LETTER<TAB>HEX-OF-ALL-SECTORS
    apple_disk_reader.py prodos IMAGE  one line a file: NAME<TAB>TYPE<TAB>AUX<TAB>EOF<TAB>HEX-OF-DATA

A DOS file's sectors are given whole, header included: what the header says is the test's to
check. Only the root of a ProDOS volume is listed; seedling, sapling and tree files are read.
"""
import sys

SECTOR = 256
BLOCK = 512


def dos_files(image):
    def sector(track, number):
        at = (track * 16 + number) * SECTOR
        return image[at:at + SECTOR]

    vtoc = sector(17, 0)
    track, number = vtoc[1], vtoc[2]
    letters = {0x00: "T", 0x01: "I", 0x02: "A", 0x04: "B"}
    while track != 0:
        catalog = sector(track, number)
        for at in range(0x0B, 0x0B + 7 * 35, 35):
            entry = catalog[at:at + 35]
            if entry[0] == 0:
                return
            if entry[0] == 0xFF:
                continue
            name = bytes(b & 0x7F for b in entry[3:33]).decode("ascii").rstrip(" ")
            data = bytearray()
            list_track, list_sector = entry[0], entry[1]
            while list_track != 0:
                ts_list = sector(list_track, list_sector)
                for pair in range(0x0C, SECTOR, 2):
                    t, s = ts_list[pair], ts_list[pair + 1]
                    if t == 0 and s == 0:
                        continue
                    data += sector(t, s)
                list_track, list_sector = ts_list[1], ts_list[2]
            yield name, letters.get(entry[2] & 0x7F, "?"), bytes(data)
        track, number = catalog[1], catalog[2]


def prodos_files(image):
    def block(n):
        return image[n * BLOCK:(n + 1) * BLOCK]

    def pointers(index_block):
        return [index_block[i] | index_block[256 + i] << 8 for i in range(256)]

    def data_blocks(storage, key, count):
        if storage == 1:
            return [key]
        if storage == 2:
            return pointers(block(key))[:count]
        found = []
        for index in pointers(block(key))[:128]:
            found += pointers(block(index)) if index else [0] * 256
        return found[:count]

    n = 2
    first = True
    while n != 0:
        directory = block(n)
        for slot in range(13):
            if first and slot == 0:
                continue
            entry = directory[4 + 39 * slot:4 + 39 * (slot + 1)]
            storage = entry[0] >> 4
            if storage == 0 or storage == 0xD:
                continue
            name = entry[1:1 + (entry[0] & 0x0F)].decode("ascii")
            key = entry[17] | entry[18] << 8
            eof = entry[21] | entry[22] << 8 | entry[23] << 16
            aux = entry[31] | entry[32] << 8
            blocks = data_blocks(storage, key, (eof + BLOCK - 1) // BLOCK)
            data = b"".join(block(b) if b else bytes(BLOCK) for b in blocks)[:eof]
            yield name, entry[16], aux, eof, data
        first = False
        n = directory[2] | directory[3] << 8


def main():
    kind, path = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        image = f.read()
    if kind == "dos":
        for name, letter, data in dos_files(image):
            print(f"{name}\t{letter}\t{data.hex()}")
    else:
        for name, file_type, aux, eof, data in prodos_files(image):
            print(f"{name}\t{file_type:02X}\t{aux:04X}\t{eof}\t{data.hex()}")


if __name__ == "__main__":
    main()
