// include: mmc3-outer.js
// 00202650 (8-in-1): an MMC3 clone with a GAL outer register at $6000-$7FFF that does not
// depend on the MMC3's RAM register. D4 clear is the menu: the 32 KiB menu chip (stored after
// the game PRG, so the ROM's last 32 KiB) over $8000-$FFFF and the 8 KiB CHR RAM unbanked;
// D4 set is the games, which also locks the register: the MMC3 banks inside the 128 KiB of
// PRG and CHR ROM that D2-D0 select. Guesses: the menu chip appears linearly, without the
// MMC3's banks, and a reset clears the register and its lock (back to the menu).
function wire(ctx) {
  const mmc3 = ctx.circuit("mmc3");
  const outer = ctx.state.outer;
  if ((outer & 0x10) === 0) {
    const menu = ctx.window("prg0").bankCount - 4;
    for (let i = 0; i < 4; ++i) ctx.window("prg" + i).setBank(menu + i);
    for (let i = 0; i < 8; ++i) ctx.window("chr" + i).select("chrram", i);
    return;
  }
  const base = outer & 7;
  for (let i = 0; i < 4; ++i) {
    const bank = mmc3.bank("program", 0x8000 + i * 0x2000);
    ctx.window("prg" + i).setBank((base << 4) | (bank & 0x0f));
  }
  for (let i = 0; i < 8; ++i) {
    const bank = mmc3.bank("character", i * 0x400);
    ctx.window("chr" + i).select("chr", (base << 7) | (bank & 0x7f));
  }
}

export default mmc3OuterBoard(wire,
                              { gate: "any", lock: 0x10, latch: (address, value) => value & 0x17 });
