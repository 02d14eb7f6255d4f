// An MMC3 that banks only the CHR (and mirrors and counts scanlines); the PRG is one 32 KiB bank
// from $6000 bits 2-1. $6002 reads the menu jumper in bit 0, the other bits left to the open
// bus, which after an absolute read still holds the address's high byte. Both sit behind the
// MMC3's RAM interface: reads need $A001 bit 7, writes bit 7 set and bit 6 clear.
// Guesses: the "probably $6003" mask, so A1-A0 pick the register anywhere in $6000-$7FFF; the
// register is 0 at power-on and after a reset; $6001 (written $01 by the menu) does nothing.
function wire(ctx) {
  const mmc3 = ctx.circuit("mmc3");
  ctx.window("prg").setBank(ctx.state.prg);
  for (let i = 0; i < 8; ++i) ctx.window("chr" + i).setBank(mmc3.bank("character", i * 0x400));
}

export default {
  reset(ctx, kind) {
    ctx.state.prg = 0;
    wire(ctx);
  },

  onCircuit(ctx, id) {
    wire(ctx);
  },

  read(ctx, bus, address) {
    if ((ctx.circuit("mmc3").get("ramProtect") & 0x80) === 0) return undefined;
    if ((address & 3) !== 2) return undefined;
    return ((address >> 8) & 0xfe) | (ctx.settings.get("jumper") ? 1 : 0);
  },

  write(ctx, bus, address, value) {
    if ((ctx.circuit("mmc3").get("ramProtect") & 0xc0) !== 0x80) return;
    if ((address & 3) !== 0) return;
    ctx.state.prg = value >> 1;
    wire(ctx);
  },
};
