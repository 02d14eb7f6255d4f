// include: mmc3-outer.js
// 841026C / 850335C (1996 Power Rangers V 4-in-1): an MMC3 with an outer register written at
// $6000-$7FFF while $A001 bit 7 enables the MMC3's RAM. D1-D0 PRG A18-A17, D1 always and D0
// only when D3 is set (clear: the MMC3's A17, 256 KiB inner); D2 NROM-256: the MMC3's CPU A14
// input is held low so that registers 6 and 7 serve both halves, PRG A14-A13 from the CPU;
// D5-D4 CHR A18-A17, D4 only when D6 is set (clear: the MMC3's A17); D7 locks the register.
// Guess: reset clears the register and its lock, like power-on.
function wire(ctx) {
  const mmc3 = ctx.circuit("mmc3");
  const o = ctx.state.outer;
  const nrom = (o & 4) !== 0;
  const prgHigh = (o & 2) << 4;
  for (let i = 0; i < 4; ++i) {
    let bank = mmc3.bank("program", 0x8000 + (nrom ? i & 1 : i) * 0x2000);
    if (nrom) bank = (bank & ~3) | i;
    const inner = (o & 8) !== 0 ? ((o & 1) << 4) | (bank & 0x0f) : bank & 0x1f;
    ctx.window("prg" + i).setBank(prgHigh | inner);
  }
  const chrHigh = (o & 0x20) << 3;
  for (let i = 0; i < 8; ++i) {
    const bank = mmc3.bank("character", i * 0x400);
    const inner = (o & 0x40) !== 0 ? ((o & 0x10) << 3) | (bank & 0x7f) : bank & 0xff;
    ctx.window("chr" + i).setBank(chrHigh | inner);
  }
}

export default mmc3OuterBoard(wire,
                              { gate: "enabled", lock: 0x80, latch: (address, value) => value });
