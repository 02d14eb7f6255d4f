// A 110-in-1 built like board 227: an address latch at $8000-$FFFF (A8-A0) and a data latch.
// A8 is PRG A19 and the mode: clear, the NROM half: A6-A2 PRG A18-A14 (QQPPp), A0 takes PRG
// A14 from CPU A14, A1 the mirroring (1 horizontal), A7 set maps QQPPp at $C000 too (NROM),
// clear maps bank 0 of the whole ROM there. Set, the UNROM half: the address latch stops
// listening, the data latch's D2-D0 give PRG A16-A14 at $8000 (A14 still from CPU A14 when A0
// is set) and $C000 holds inner bank 7 of the 128 KiB bank QQ.
// Guesses: both latches are 0 at power-on and after a reset; the data latch listens only
// once A8 is set, so the write that sets it leaves the data latch at 0; no bus conflicts.
function apply(ctx) {
  const a = ctx.state.latch;
  const unrom = (a & 0x100) !== 0;
  const cpuA14 = (a & 1) !== 0;
  const outer = (a >> 5) & 3;
  const inner = unrom ? ctx.state.data : (a >> 2) & 7;
  const base = (unrom ? 0x20 : 0) | (outer << 3);
  ctx.window("prg0").setBank(base | (cpuA14 ? inner & ~1 : inner));
  let high;
  if (unrom) high = base | 7;
  else if ((a & 0x80) !== 0) high = base | (cpuA14 ? inner | 1 : inner);
  else high = 0;
  ctx.window("prg1").setBank(high);
  ctx.nametable.set((a & 2) !== 0 ? "horizontal" : "vertical");
}

export default {
  reset(ctx, kind) {
    ctx.state.latch = 0;
    ctx.state.data = 0;
    apply(ctx);
  },

  write(ctx, bus, address, value) {
    if ((ctx.state.latch & 0x100) !== 0) ctx.state.data = value & 7;
    else ctx.state.latch = address & 0x1ff;
    apply(ctx);
  },
};
