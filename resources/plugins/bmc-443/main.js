// include: mmc3-outer.js
// The outer register latches the address written at $6000-$7FFF, taken only while $A001
// bit 7 enables the MMC3's RAM (the board's page names no write-protect condition): A4 and A1
// PRG A17 and A18, A0 CHR A18, A3-A2 the mode. Mode 0 uses the MMC3's PRG banks inside
// 128 KiB; modes 1 and 3 hold the MMC3's CPU A13 and A14 low, so its $8000 bank (register 6)
// covers $8000-$FFFF: mode 1 (NROM-256) takes PRG A15-A16 from it and A13-A14 from the CPU,
// mode 3 (NROM-128) PRG A14-A16 and A13 from the CPU. CHR A17-A10 always come from the MMC3.
// Not modelled: mode 2 puts two solder pads on D1-D0 of ROM reads; its banks are taken as
// mode 0's. Guess: reset clears the register like power-on.
function wire(ctx) {
  const mmc3 = ctx.circuit("mmc3");
  const r = ctx.state.outer;
  const mode = (r >> 2) & 3;
  const outer = ((((r >> 1) & 1) << 1) | ((r >> 4) & 1)) << 4;
  if (mode === 1 || mode === 3) {
    const bank = mmc3.bank("program", 0x8000);
    for (let i = 0; i < 4; ++i) {
      const inner = mode === 1 ? (bank & 0x0c) | i : (bank & 0x0e) | (i & 1);
      ctx.window("prg" + i).setBank(outer | inner);
    }
  } else {
    for (let i = 0; i < 4; ++i) {
      const bank = mmc3.bank("program", 0x8000 + i * 0x2000);
      ctx.window("prg" + i).setBank(outer | (bank & 0x0f));
    }
  }
  const chrHigh = (r & 1) << 8;
  for (let i = 0; i < 8; ++i) {
    ctx.window("chr" + i).setBank(chrHigh | (mmc3.bank("character", i * 0x400) & 0xff));
  }
}

export default mmc3OuterBoard(wire, { gate: "enabled", latch: (address, value) => address & 0x1f });
