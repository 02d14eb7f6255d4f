// include: ga23c.js
// JY-208 (J.Y. Company's 7-in-1 Rockman): the GA23C board of mapper 45 with register 2
// reworked: D6 four screens from the cartridge's 4 KiB of nametable RAM (clear: the console's
// RAM as the MMC3 mirrors it), D5 CHR ROM (clear: 8 KiB of unbanked CHR RAM, so the board
// starts on CHR RAM), D4 CHR A18, D3-D0 the CHR AND's width. D7 is unused: no PRG A21 nor
// CHR A19 and up.
function wire(ctx) {
  const s = ctx.state;
  const mmc3 = ctx.circuit("mmc3");
  for (let i = 0; i < 4; ++i) {
    const bank = mmc3.bank("program", 0x8000 + i * 0x2000);
    ctx.window("prg" + i).setBank(ga23cPrg(ctx, bank, 0));
  }
  const rom = (s.r2 & 0x20) !== 0;
  const chrHigh = (s.r2 & 0x10) << 4;
  for (let i = 0; i < 8; ++i) {
    const w = ctx.window("chr" + i);
    if (rom) w.select("chr", ga23cChr(ctx, mmc3.bank("character", i * 0x400), chrHigh));
    else w.select("chrram", i);
  }
  if ((s.r2 & 0x40) !== 0) ctx.nametable.set("four");
  else ctx.nametable.set(mmc3.get("horizontalMirroring") !== 0 ? "horizontal" : "vertical");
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
