// include: mmc3-outer.js
// New Star 6-in-1 (L6IN1): an MMC3 with 8 KiB of CHR RAM it banks, and an outer register at
// $6000-$7FFF on the MMC3's RAM interface (taken only while $A001 enables it for writing).
// Bits 7-6 are PRG A18-A17 in both modes; bits 3-2 clear select AxROM (the 32 KiB bank in
// bits 1-0), else the MMC3's PRG banks; bit 5 picks one-screen mirroring on the page in
// bit 4 instead of the MMC3's. Guesses: power-on and reset clear the register (AxROM, bank
// 0), as the menu then starts from the last bytes of the first 32 KiB.
const kMirror = ["vertical", "horizontal"];

function wire(ctx) {
  const mmc3 = ctx.circuit("mmc3");
  const r = ctx.state.outer;
  const outer = r >> 6;
  if ((r & 0x0c) === 0) {
    const bank = (outer << 2) | (r & 3);
    for (let i = 0; i < 4; ++i) ctx.window("prg" + i).setBank(bank * 4 + i);
  } else {
    for (let i = 0; i < 4; ++i) {
      const bank = mmc3.bank("program", 0x8000 + i * 0x2000);
      ctx.window("prg" + i).setBank((outer << 4) | (bank & 0x0f));
    }
  }
  if (ctx.header.mirroring === "four") return;
  if ((r & 0x20) !== 0) ctx.nametable.set((r & 0x10) !== 0 ? "single1" : "single0");
  else ctx.nametable.set(kMirror[mmc3.get("horizontalMirroring") & 1]);
}

export default mmc3OuterBoard(wire, { latch: (address, value) => value });
