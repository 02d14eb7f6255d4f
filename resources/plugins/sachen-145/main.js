// Decoded where A14 and A8 are set below $6000: bit 7 alone picks the 8 KiB CHR bank.
export default {
  write(ctx, bus, address, value) {
    if ((address & 0x0100) !== 0) ctx.window("chr").setBank(value >> 7);
  },
};
