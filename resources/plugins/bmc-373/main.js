// include: ga23c.js
// SFC-13 (Super 4-in-1): the GA23C board of mapper 45 with register 2's bit 5 as a GNROM-like
// PRG mode: the MMC3's CPU A14 input is held low, so its $8000 and $A000 banks serve both
// halves, bit 1 cleared below $C000 and set above. Register 2: D7-D6 CHR A20-A21 and PRG
// A21-A22, D5 that mode, D4 CHR A18 (so no CHR A19), D3-D0 the CHR AND's width. The bit-1
// substitution is taken on the MMC3's bank, before the outer AND and OR.
function wire(ctx) {
  const s = ctx.state;
  const mmc3 = ctx.circuit("mmc3");
  const prgHigh = (s.r2 & 0xc0) << 2;
  const gnrom = (s.r2 & 0x20) !== 0;
  for (let i = 0; i < 4; ++i) {
    let bank;
    if (gnrom) {
      bank = mmc3.bank("program", 0x8000 + (i & 1) * 0x2000);
      bank = i < 2 ? bank & ~2 : bank | 2;
    } else {
      bank = mmc3.bank("program", 0x8000 + i * 0x2000);
    }
    ctx.window("prg" + i).setBank(ga23cPrg(ctx, bank, prgHigh));
  }
  const chrHigh = ((s.r2 & 0x10) << 4) | ((s.r2 & 0xc0) << 4);
  for (let i = 0; i < 8; ++i) {
    ctx.window("chr" + i).setBank(ga23cChr(ctx, mmc3.bank("character", i * 0x400), chrHigh));
  }
}

export default {
  reset(ctx, kind) {
    ga23cClear(ctx);
    wire(ctx);
  },

  onCircuit(ctx, id) {
    wire(ctx);
  },

  write(ctx, bus, address, value) {
    if (ga23cWrite(ctx, address, value)) wire(ctx);
  },
};
