// $6000-$67FF latches the address: A2-A0 the 32 KiB PRG bank, A4-A3 the 32 KiB outer CHR bank,
// A5 mirroring (1 horizontal). $8000-$FFFF latches data bits 1-0, the 8 KiB inside the outer
// CHR bank, but only while the PRG bank is 4-7 (A2 enables that latch). Both clear at reset.
function apply(ctx) {
  const outer = ctx.state.outer;
  ctx.window("prg").setBank(outer & 7);
  ctx.window("chr").setBank(((outer >> 1) & 0x0c) | ctx.state.inner);
  ctx.nametable.set((outer & 0x20) !== 0 ? "horizontal" : "vertical");
}

export default {
  reset(ctx, kind) {
    ctx.state.outer = 0;
    ctx.state.inner = 0;
    apply(ctx);
  },

  write(ctx, bus, address, value) {
    if (address < 0x8000) {
      if (address >= 0x6800) return;
      ctx.state.outer = address & 0x3f;
    } else {
      if ((ctx.state.outer & 4) === 0) return;
      ctx.state.inner = value & 3;
    }
    apply(ctx);
  },
};
