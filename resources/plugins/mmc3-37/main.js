// include: mmc3-outer.js
// The outer register at $6000-$7FFF (taken only while the MMC3 opens its PRG RAM for
// writing): bit 2 is PRG A17 and CHR A17; PRG A16 is high when bits 1-0 are 3 and otherwise
// the MMC3's A16 ANDed with bit 2. The CIC's reset line clears it.
function wire(ctx) {
  const mmc3 = ctx.circuit("mmc3");
  const outer = ctx.state.outer;
  const q = (outer >> 2) & 1;
  const forced = (outer & 3) === 3;
  for (let i = 0; i < 4; ++i) {
    const bank = mmc3.bank("program", 0x8000 + i * 0x2000);
    const a16 = forced ? 1 : (bank >> 3) & q;
    ctx.window("prg" + i).setBank((q << 4) | (a16 << 3) | (bank & 7));
  }
  for (let i = 0; i < 8; ++i) {
    ctx.window("chr" + i).setBank((q << 7) | (mmc3.bank("character", i * 0x400) & 0x7f));
  }
}

export default mmc3OuterBoard(wire, { latch: (address, value) => value & 7 });
