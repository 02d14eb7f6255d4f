// include: mmc3-outer.js
// The outer register latches the address written at $6000-$7FFF, taken only while the MMC3
// opens its RAM for writing and until bit 5 locks it: bits 4-3 PRG and CHR A18-A17; bit 5
// the MMC3's own PRG banks (clear: NROM, bits 2-1 PRG A16-A15 and bit 0 PRG A14, with the
// submapper naming the address bits that make it NROM-256). CHR always comes from the MMC3.
// Not modelled: bit 7, which puts a solder pad on PRG A1-A0 for the menu; reads stay as usual.
// Guess: reset returns to the power-on NROM mode, bank 0.
const BIG = [
  (a) => (a & 0x06) === 0x06,
  (a) => (a & 0x04) !== 0,
  (a) => (a & 0x11) !== 0,
  (a) => (a & 0x18) !== 0,
  (a) => (a & 0x14) !== 0,
];

function wire(ctx) {
  const mmc3 = ctx.circuit("mmc3");
  const r = ctx.state.outer;
  const outer = (r >> 3) & 3;
  if ((r & 0x20) !== 0) {
    for (let i = 0; i < 4; ++i) {
      const bank = mmc3.bank("program", 0x8000 + i * 0x2000);
      ctx.window("prg" + i).setBank((outer << 4) | (bank & 0x0f));
    }
  } else {
    const bank = (outer << 3) | (r & 7);
    const big = (BIG[ctx.header.variant] || BIG[0])(r);
    const low = big ? bank & ~1 : bank;
    const high = big ? bank | 1 : bank;
    ctx.window("prg0").setBank(low * 2);
    ctx.window("prg1").setBank(low * 2 + 1);
    ctx.window("prg2").setBank(high * 2);
    ctx.window("prg3").setBank(high * 2 + 1);
  }
  for (let i = 0; i < 8; ++i) {
    const bank = mmc3.bank("character", i * 0x400);
    ctx.window("chr" + i).setBank((outer << 7) | (bank & 0x7f));
  }
}

export default mmc3OuterBoard(wire, { lock: 0x20, latch: (address, value) => address & 0xff });
