// Address and data latched together. Submapper 0 (FAM250, 810139C) answers $F000-$FFFF only,
// submapper 1 (810331C/SCHI-24) $E000-$FFFF with A12 as PRG A21. A4 PRG A20, A3 CHR RAM
// write protection, A2-A0 the mode: 0/4 NROM-256, 1 UNROM ($C000 with PRG A16-A14 set),
// 2/6 NROM-64 (D7 PRG A13, the 8 KiB bank in all four slots), 3/7 NROM-128, 5 the FDS
// conversion mode ($6000-$7FFF as NROM-64, $8000-$FFFF as NROM-256 with PRG A16-A15 set).
// D6 mirroring (1 horizontal), D5-D0 PRG A19-A14. Guesses: $6000-$7FFF is open bus outside
// mode 5, and the latch is 0 at power-on and after a reset (NROM-256, bank 0, vertical).
function apply(ctx) {
  const a = ctx.state.address;
  const d = ctx.state.data;
  let bank = (d & 0x3f) | ((a & 0x10) << 2);
  if (ctx.header.variant === 1 && (a & 0x1000) !== 0) bank |= 0x80;
  const p = d >> 7;
  const mode = a & 7;
  let banks;
  if (mode === 1) {
    banks = [bank << 1, (bank << 1) | 1, (bank | 7) << 1, ((bank | 7) << 1) | 1];
  } else if (mode === 2 || mode === 6) {
    const b = (bank << 1) | p;
    banks = [b, b, b, b];
  } else if (mode === 3 || mode === 7) {
    banks = [bank << 1, (bank << 1) | 1, bank << 1, (bank << 1) | 1];
  } else {
    const base = (mode === 5 ? bank | 6 : bank) & ~1;
    banks = [base << 1, (base << 1) | 1, (base << 1) | 2, (base << 1) | 3];
  }
  for (let i = 0; i < 4; ++i) ctx.window("prg" + i).setBank(banks[i]);
  if (mode === 5) ctx.window("low").setBank((bank << 1) | p);
  else ctx.window("low").unmap();
  ctx.window("chr").setAccess((a & 8) !== 0 ? "r" : "rw");
  ctx.nametable.set((d & 0x40) !== 0 ? "horizontal" : "vertical");
}

export default {
  reset(ctx, kind) {
    ctx.state.address = 0;
    ctx.state.data = 0;
    apply(ctx);
  },

  write(ctx, bus, address, value) {
    if (ctx.header.variant !== 1 && address < 0xf000) return;
    ctx.state.address = address & 0x101f;
    ctx.state.data = value;
    apply(ctx);
  },
};
