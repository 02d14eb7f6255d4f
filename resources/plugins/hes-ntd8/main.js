// Decoded where A14 and A8 are set below $6000 ($4100-$41FF, $4300-$43FF ... $5F00-$5FFF):
// MCPP PCCC, the CHR bank's bit 3 sitting apart at bit 6; M the mirroring, 0 horizontal.
export default {
  write(ctx, bus, address, value) {
    if ((address & 0x0100) === 0) return;
    ctx.window("prg").setBank((value >> 3) & 7);
    ctx.window("chr").setBank((value & 7) | ((value >> 3) & 8));
    ctx.nametable.set((value & 0x80) !== 0 ? "vertical" : "horizontal");
  },
};
