// Decoded where A14 and A8 are set below $6000: bit 2 the 32 KiB PRG bank, bits 1-0 the
// 8 KiB CHR bank.
export default {
  write(ctx, bus, address, value) {
    if ((address & 0x0100) === 0) return;
    ctx.window("prg").setBank((value >> 2) & 1);
    ctx.window("chr").setBank(value & 3);
  },
};
