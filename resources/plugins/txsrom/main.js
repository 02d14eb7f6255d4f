// CHR A17 drives CIRAM A10: each nametable quarter takes the page that bit 7 of the 1 KiB
// CHR bank at the matching pattern address ($0000, $0400, $0800, $0C00) gives, so the wiring
// follows the MMC3's CHR mode on its own.
function wire(ctx) {
  const mmc3 = ctx.circuit("mmc3");
  for (let q = 0; q < 4; ++q) {
    const bank = mmc3.bank("character", q * 0x400);
    ctx.nametable.map(q, (bank & 0x80) !== 0 ? "ciram1" : "ciram0");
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
