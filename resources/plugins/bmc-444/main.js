// include: mmc3-outer.js
// NC7000M: an MMC3 with an outer register that latches the address of a write to $6000-$7FFF,
// taken only while $A001 bit 7 enables the MMC3's RAM. A0 PRG A17, A1 PRG A18 (the MMC3's PRG
// banks stay inside 128 KiB), A3-A2 the mode: 0 MMC3; 1 NROM-256 and 3 NROM-128, where the
// MMC3's CPU A13 and A14 are held low so that its $8000 bank covers $8000-$FFFF, PRG A13-A14
// (NROM-256) or A13 (NROM-128) coming from the CPU. The submapper gives two solder pads: bit
// 0 set takes CHR A17 from the MMC3 (clear: from A0), bit 1 set takes CHR A18 from A4 (clear:
// from A1). Not modelled: mode 2 puts the menu pads on D1-D0 of ROM reads; its banks are taken
// as mode 0's. Guess: reset clears the register like power-on.
function wire(ctx) {
  const mmc3 = ctx.circuit("mmc3");
  const a = ctx.state.outer;
  const pads = ctx.header.variant;
  const mode = (a >> 2) & 3;
  const outer = (a & 3) << 4;
  const top = mmc3.bank("program", 0x8000);
  for (let i = 0; i < 4; ++i) {
    let inner;
    if (mode === 1) inner = (top & 0x0c) | i;
    else if (mode === 3) inner = (top & 0x0e) | (i & 1);
    else inner = mmc3.bank("program", 0x8000 + i * 0x2000) & 0x0f;
    ctx.window("prg" + i).setBank(outer | inner);
  }
  const a18 = (pads & 2) !== 0 ? (a >> 4) & 1 : (a >> 1) & 1;
  for (let i = 0; i < 8; ++i) {
    const bank = mmc3.bank("character", i * 0x400);
    const a17 = (pads & 1) !== 0 ? (bank >> 7) & 1 : a & 1;
    ctx.window("chr" + i).setBank((a18 << 8) | (a17 << 7) | (bank & 0x7f));
  }
}

export default mmc3OuterBoard(wire, { gate: "enabled", latch: (address, value) => address & 0x1f });
