// $6000-$6FFF: bits 4-5 the 32 KiB PRG bank; bits 0-1 and bit 6 (as bit 2) the 8 KiB CHR bank.
// $7000-$7FFF drives the board's speech chip, which has no samples here: writes are ignored.
export default {
  write(ctx, bus, address, value) {
    if (address >= 0x7000) return;
    ctx.window("prg").setBank((value >> 4) & 3);
    ctx.window("chr").setBank(((value >> 4) & 4) | (value & 3));
  },
};
