// include: mmc3-outer.js
// The outer register ($6800, decoded over $6000-$7FFF; taken only while the MMC3 opens its RAM
// for writing): bits 3-2 replace the MMC3's PRG and CHR A18-A17. With both set the MMC3 sees
// CPU A14 low and PRG A14 follows CPU A14: the $8000 and $A000 banks serve both halves, their
// bit 1 cleared below $C000 and set above. Guess: reset clears the register like power-on.
function wire(ctx) {
  const mmc3 = ctx.circuit("mmc3");
  const outer = ctx.state.outer;
  const prgHigh = outer << 4;
  if (outer === 3) {
    for (let i = 0; i < 2; ++i) {
      const bank = mmc3.bank("program", 0x8000 + i * 0x2000) & 0x0f;
      ctx.window("prg" + i).setBank(prgHigh | (bank & ~2));
      ctx.window("prg" + (i + 2)).setBank(prgHigh | bank | 2);
    }
  } else {
    for (let i = 0; i < 4; ++i) {
      const bank = mmc3.bank("program", 0x8000 + i * 0x2000);
      ctx.window("prg" + i).setBank(prgHigh | (bank & 0x0f));
    }
  }
  const chrHigh = outer << 7;
  for (let i = 0; i < 8; ++i) {
    ctx.window("chr" + i).setBank(chrHigh | (mmc3.bank("character", i * 0x400) & 0x7f));
  }
}

export default mmc3OuterBoard(wire, { latch: (address, value) => (value >> 2) & 3 });
