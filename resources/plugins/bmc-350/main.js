// Super 15-in-1 (891227). Outer register at $8000-$BFFF: D7 mirroring (1 horizontal), D6-D5
// the mode (0 NROM-128, 1 NROM-256 with the inner bank's bit 0 from CPU A14, 2 and 3 UNROM
// with $C000 on inner bank 7), D4-D3 PRG A18-A17; in UNROM mode D5 is the chip select, PRG
// A19 (the second 512 KiB), which the NROM modes cannot reach. Inner register at $C000-$FFFF:
// D2-D0 the 16 KiB inner bank. $6000-$7FFF shows the fixed 8 KiB bank 1 of the ROM; the CHR
// RAM is write-protected in both NROM modes. Guess: both registers are 0 at power-on and
// after a reset (NROM-128, vertical).
function apply(ctx) {
  const s = ctx.state;
  const unrom = (s.outer & 0x40) !== 0;
  const base = ((s.outer >> 3) & 3) << 3 | (unrom && (s.outer & 0x20) !== 0 ? 0x20 : 0);
  const prg0 = ctx.window("prg0");
  const prg1 = ctx.window("prg1");
  if (unrom) {
    prg0.setBank(base | s.inner);
    prg1.setBank(base | 7);
  } else if ((s.outer & 0x20) !== 0) {
    prg0.setBank(base | (s.inner & 6));
    prg1.setBank(base | (s.inner & 6) | 1);
  } else {
    prg0.setBank(base | s.inner);
    prg1.setBank(base | s.inner);
  }
  ctx.window("chr").setAccess(unrom ? "rw" : "r");
  ctx.nametable.set((s.outer & 0x80) !== 0 ? "horizontal" : "vertical");
}

export default {
  reset(ctx, kind) {
    ctx.state.outer = 0;
    ctx.state.inner = 0;
    apply(ctx);
  },

  write(ctx, bus, address, value) {
    if (address < 0xc000) ctx.state.outer = value;
    else ctx.state.inner = value & 7;
    apply(ctx);
  },
};
