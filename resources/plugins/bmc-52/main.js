// include: mmc3-outer.js
// The outer register at $6000-$7FFF (taken only while the MMC3 opens its PRG RAM for writing,
// and until bit 7 locks it): bits 1-0 PRG A18-A17, bit 2 PRG and CHR A19, bits 5-4 CHR
// A18-A17; bit 3 takes PRG A17 from bit 0 instead of the MMC3, bit 6 CHR A17 from bit 4.
function wire(ctx) {
  const mmc3 = ctx.circuit("mmc3");
  const r = ctx.state.outer;
  const a19 = (r >> 2) & 1;
  const prgHigh = (a19 << 6) | ((r & 2) << 4);
  for (let i = 0; i < 4; ++i) {
    const bank = mmc3.bank("program", 0x8000 + i * 0x2000);
    const a17 = (r & 8) !== 0 ? r & 1 : (bank >> 4) & 1;
    ctx.window("prg" + i).setBank(prgHigh | (a17 << 4) | (bank & 0x0f));
  }
  const chrHigh = (a19 << 9) | ((r & 0x20) << 3);
  for (let i = 0; i < 8; ++i) {
    const bank = mmc3.bank("character", i * 0x400);
    const a17 = (r & 0x40) !== 0 ? (r >> 4) & 1 : (bank >> 7) & 1;
    ctx.window("chr" + i).setBank(chrHigh | (a17 << 7) | (bank & 0x7f));
  }
}

export default mmc3OuterBoard(wire, { lock: 0x80, latch: (address, value) => value });
