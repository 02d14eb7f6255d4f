// UNROM with an outer register. $A000-$BFFF: D2-D0 PRG A19-A17, D6 (YY850437C) and D5 (GN-51)
// horizontal mirroring; no menu sets the other board's bit, so either one selects horizontal
// and one package serves both. $8000-$9FFF and $C000-$FFFF: D2-D0 PRG A16-A14 at $8000, with
// $C000 on inner bank 7. No bus conflicts. Guess: both registers are 0 at power-on and after
// a reset (the page gives no reset behaviour).
function apply(ctx) {
  const s = ctx.state;
  const outer = (s.outer & 7) << 3;
  ctx.window("prg0").setBank(outer | s.inner);
  ctx.window("prg1").setBank(outer | 7);
  ctx.nametable.set((s.outer & 0x60) !== 0 ? "horizontal" : "vertical");
}

export default {
  reset(ctx, kind) {
    ctx.state.outer = 0;
    ctx.state.inner = 0;
    apply(ctx);
  },

  write(ctx, bus, address, value) {
    if ((address & 0xe000) === 0xa000) ctx.state.outer = value & 0x67;
    else ctx.state.inner = value & 7;
    apply(ctx);
  },
};
