// An MMC3 with an outer register over its 8 KiB of RAM, latched from the address of a write to
// $6000-$7FFF while $A001 enables the RAM without write protection; the write reaches the RAM
// as well. A2-A0 the 128 KiB outer PRG and CHR bank; A3 widens the MMC3's PRG banks to 256 KiB
// and A5 its CHR banks; A4 swaps the CHR ROM for the CHR RAM. Once an outer bank other than 0
// is chosen the register is locked until power-off.
// Guesses: with a 256 KiB mask the outer bank's low bit is ORed with the MMC3's A17; the CHR
// RAM takes the MMC3's 1 KiB banks modulo its size; a soft reset keeps the register and the
// lock (only power-up is documented to unlock it).
function wire(ctx) {
  const mmc3 = ctx.circuit("mmc3");
  const r = ctx.state.outer;
  const outer = r & 7;
  const prgMask = (r & 8) !== 0 ? 0x1f : 0x0f;
  for (let i = 0; i < 4; ++i) {
    const bank = mmc3.bank("program", 0x8000 + i * 0x2000);
    ctx.window("prg" + i).setBank((outer << 4) | (bank & prgMask));
  }
  const chrMask = (r & 0x20) !== 0 ? 0xff : 0x7f;
  const ram = (r & 0x10) !== 0;
  for (let i = 0; i < 8; ++i) {
    const bank = mmc3.bank("character", i * 0x400);
    const w = ctx.window("chr" + i);
    if (ram) w.select("chrram", bank);
    else w.select("chr", (outer << 7) | (bank & chrMask));
  }
}

export default {
  reset(ctx, kind) {
    if (kind === "power") {
      ctx.state.outer = 0;
      ctx.state.locked = 0;
    }
    wire(ctx);
  },

  onCircuit(ctx, id) {
    wire(ctx);
  },

  write(ctx, bus, address, value) {
    if ((ctx.circuit("mmc3").get("ramProtect") & 0xc0) !== 0x80) return;
    const ram = ctx.storage("wram");
    if (ram.size > 0) ram.write((address - 0x6000) % ram.size, value);
    if (ctx.state.locked !== 0) return;
    ctx.state.outer = address & 0x3f;
    if ((address & 7) !== 0) ctx.state.locked = 1;
    wire(ctx);
  },
};
