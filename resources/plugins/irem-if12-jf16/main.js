// One latch at $8000-$FFFF, with bus conflicts: bits 0-2 the 16 KiB PRG bank at $8000 ($C000
// holds the last), bits 4-7 the 8 KiB CHR bank, bit 3 the nametables. Holy Diver (IF-12; NES
// 2.0 submapper 3, or an iNES 1 header with the four-screen flag) muxes PPU A10/A11 with it:
// 0 horizontal, 1 vertical. Cosmo Carrier (JF-16; every other header) drives CIRAM A10 with
// it: one screen, page 0 or 1.
function holyDiver(ctx) {
  const h = ctx.header;
  return h.nes20 ? h.variant === 3 : h.mirroring === "four";
}

function apply(ctx, value) {
  ctx.window("prg0").setBank(value & 0x07);
  ctx.window("chr").setBank(value >> 4);
  const page = (value & 0x08) !== 0;
  if (holyDiver(ctx)) ctx.nametable.set(page ? "vertical" : "horizontal");
  else ctx.nametable.set(page ? "single1" : "single0");
}

export default {
  reset(ctx, kind) {
    if (kind === "power") apply(ctx, 0);
  },
  write(ctx, bus, address, value) {
    apply(ctx, value);
  },
};
