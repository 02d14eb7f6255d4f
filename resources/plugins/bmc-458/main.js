// K-3102 (submapper 0) and GN-23 (submapper 1): an MMC3 left with the CHR banks, the mirroring
// and the scanline IRQ, and all PRG banking in an extra register latched from the address of a
// write to $6000-$7FFF while $A001 bit 7 enables the RAM: A3-A0 PRG A17-A14; NROM-256 (PRG A14
// from CPU A14) when A4 (submapper 0) or A3 (submapper 1) is set, else NROM-128.
// Guesses: the register is cleared on a reset as at power-on (the page's "value on reset");
// $A001 bit 6 does not matter; the solder pads that replace CPU A4-A0 (A5 on submapper 0, A7
// on submapper 1) are taken as not fitted, so those bits change nothing.
function apply(ctx) {
  const a = ctx.state.outer;
  const bank = a & 0x0f;
  const nrom256 = (a & (ctx.header.variant === 1 ? 0x08 : 0x10)) !== 0;
  ctx.window("prg0").setBank(nrom256 ? bank & ~1 : bank);
  ctx.window("prg1").setBank(nrom256 ? bank | 1 : bank);
}

export default {
  reset(ctx, kind) {
    ctx.state.outer = 0;
    apply(ctx);
  },

  write(ctx, bus, address, value) {
    if ((ctx.circuit("mmc3").get("ramProtect") & 0x80) === 0) return;
    ctx.state.outer = address & 0xff;
    apply(ctx);
  },
};
