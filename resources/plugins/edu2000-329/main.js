// BNROM with 32 KiB of work RAM: a data latch at $8000-$FFFF, D4-D0 the 32 KiB PRG bank, D5
// mirroring (0 vertical, 1 horizontal), D7-D6 the 8 KiB RAM bank at $6000-$7FFF. Guesses: no
// bus conflicts (none named), the latch is 0 at power-on and after a reset.
function apply(ctx) {
  const v = ctx.state.latch;
  ctx.window("prg").setBank(v & 0x1f);
  ctx.window("ram").setBank(v >> 6);
  ctx.nametable.set((v & 0x20) !== 0 ? "horizontal" : "vertical");
}

export default {
  reset(ctx, kind) {
    ctx.state.latch = 0;
    apply(ctx);
  },

  write(ctx, bus, address, value) {
    ctx.state.latch = value;
    apply(ctx);
  },
};
