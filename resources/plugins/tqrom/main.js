// Bit 6 of each 1 KiB CHR bank number picks the 8 KiB CHR RAM (banks 0-7) instead of the
// CHR ROM; the MMC3 only computes the bank numbers and the windows follow them here.
function wire(ctx) {
  const mmc3 = ctx.circuit("mmc3");
  for (let i = 0; i < 8; ++i) {
    const bank = mmc3.bank("character", i * 0x400);
    const w = ctx.window("chr" + i);
    if ((bank & 0x40) !== 0) w.select("chrram", bank & 7);
    else w.select("chr", bank & 0x3f);
  }
}

export default {
  reset(ctx, kind) {
    wire(ctx);
  },

  onCircuit(ctx, id) {
    wire(ctx);
  },
};
