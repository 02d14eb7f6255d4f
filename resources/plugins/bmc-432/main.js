// include: mmc3-outer.js
// Realtec 8090 (3-in-1 DP-33, 160000000-in-1): an MMC3 clone with two registers on its RAM
// interface, written only while $A001 enables the RAM for writing (mask $E001). Odd
// addresses, the outer register: D0 PRG and CHR A17 when D1 (PRG) or D2 (CHR) takes A17 from
// it, which keeps the MMC3 inside 128 KiB (clear: the MMC3's A17, 256 KiB); D3 CHR A18; D4
// PRG A18; D6 NROM-128, the MMC3's CPU A14 input held low so that its $8000 and $A000 banks
// repeat at $C000 and $E000. Not modelled: even addresses, bit 0, put the solder pads in
// place of the PRG ROM over $8000-$FFFF; reads stay on the ROM. Guess: reset clears the
// outer register like power-on.
function wire(ctx) {
  const mmc3 = ctx.circuit("mmc3");
  const o = ctx.state.outer;
  const b = o & 1;
  const nrom = (o & 0x40) !== 0;
  const prgHigh = (o & 0x10) << 1;
  for (let i = 0; i < 4; ++i) {
    const bank = mmc3.bank("program", 0x8000 + (nrom ? i & 1 : i) * 0x2000);
    const inner = (o & 2) !== 0 ? (bank & 0x0f) | (b << 4) : bank & 0x1f;
    ctx.window("prg" + i).setBank(prgHigh | inner);
  }
  const chrHigh = (o & 8) << 5;
  for (let i = 0; i < 8; ++i) {
    const bank = mmc3.bank("character", i * 0x400);
    const inner = (o & 4) !== 0 ? (bank & 0x7f) | (b << 7) : bank & 0xff;
    ctx.window("chr" + i).setBank(chrHigh | inner);
  }
}

export default mmc3OuterBoard(wire,
                              { latch: (address, value) => ((address & 1) !== 0 ? value : undefined) });
