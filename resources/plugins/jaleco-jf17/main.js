// Two 4-bit latches clocked by data bits 7 (PRG) and 6 (CHR): each loads bits 3-0 when its
// clock bit goes from 0 to 1. JF-17 (72) banks $8000 with the last 16 KiB fixed at $C000;
// JF-19 (92) banks $C000 with the first fixed at $8000. Bits 5-4 drive the speech chip.
export default {
  reset(ctx, kind) {
    if (kind !== "power") return;
    ctx.state.clocks = 0;
    if (ctx.header.mapper === 92) ctx.window("prg0").setBank(0);
  },

  write(ctx, bus, address, value) {
    const clocks = value >> 6;
    const rising = clocks & ~ctx.state.clocks;
    ctx.state.clocks = clocks;
    if ((rising & 2) !== 0) {
      ctx.window(ctx.header.mapper === 92 ? "prg1" : "prg0").setBank(value & 0x0f);
    }
    if ((rising & 1) !== 0) ctx.window("chr").setBank(value & 0x0f);
  },
};
