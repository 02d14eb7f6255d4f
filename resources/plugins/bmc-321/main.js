// include: mmc3-outer.js
// An MMC3 inside 128 KiB of PRG and of CHR, with an outer register latched from the address of
// a write to $6000-$7FFF while $A001 enables the MMC3's RAM without write protection: A2 is
// PRG and CHR A17; A3 set gives NROM-256, PRG A15-A16 from A5-A4 and A13-A14 from the CPU,
// leaving the MMC3's PRG banks unused (its CHR banks stay). Guess: reset clears the register
// like power-on.
function wire(ctx) {
  const mmc3 = ctx.circuit("mmc3");
  const r = ctx.state.outer;
  const high = (r >> 2) & 1;
  for (let i = 0; i < 4; ++i) {
    const inner = (r & 8) !== 0 ? (((r >> 4) & 3) << 2) | i
                                : mmc3.bank("program", 0x8000 + i * 0x2000) & 0x0f;
    ctx.window("prg" + i).setBank((high << 4) | inner);
  }
  for (let i = 0; i < 8; ++i) {
    ctx.window("chr" + i).setBank((high << 7) | (mmc3.bank("character", i * 0x400) & 0x7f));
  }
}

export default mmc3OuterBoard(wire, { latch: (address, value) => address & 0x3f });
