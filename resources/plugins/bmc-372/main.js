// include: ga23c.js
// SFC-12 (a Rockman I-VI revision): the GA23C board of mapper 45 with register 2's bit 5
// switching the pattern tables to 8 KiB of unbanked CHR RAM. Register 2: D7-D6 CHR A20-A21
// and PRG A21-A22, D5 CHR RAM, D4 CHR A18 (so no CHR A19), D3-D0 the CHR AND's width.
function wire(ctx) {
  const s = ctx.state;
  const mmc3 = ctx.circuit("mmc3");
  const prgHigh = (s.r2 & 0xc0) << 2;
  for (let i = 0; i < 4; ++i) {
    const bank = mmc3.bank("program", 0x8000 + i * 0x2000);
    ctx.window("prg" + i).setBank(ga23cPrg(ctx, bank, prgHigh));
  }
  const ram = (s.r2 & 0x20) !== 0;
  const chrHigh = ((s.r2 & 0x10) << 4) | ((s.r2 & 0xc0) << 4);
  for (let i = 0; i < 8; ++i) {
    const w = ctx.window("chr" + i);
    if (ram) w.select("chrram", i);
    else w.select("chr", ga23cChr(ctx, mmc3.bank("character", i * 0x400), chrHigh));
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
