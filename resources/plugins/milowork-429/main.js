// Milowork's FCFC1 flash cartridge in its A mode: one register over $8000-$FFFF, no bus
// conflicts. D6-D2 the 32 KiB PRG bank (D6 exists on the 1 MiB DIY board only; banks wrap
// over a smaller ROM), D1-D0 the 8 KiB bank of the 32 KiB CHR RAM. Submapper 1 adds D7 as
// AxROM's one-screen select; submapper 0 keeps the header's (switch-set) mirroring. The page
// gives PRG bank 1 and CHR bank 0 as the initial banks. Guesses: a soft reset restores them
// too, and submapper 1 starts on the first nametable page.
function apply(ctx, value) {
  ctx.window("prg").setBank((value >> 2) & 0x1f);
  ctx.window("chr").setBank(value & 3);
  if (ctx.header.variant === 1) ctx.nametable.set((value & 0x80) !== 0 ? "single1" : "single0");
}

export default {
  reset(ctx, kind) {
    ctx.window("prg").setBank(1);
    ctx.window("chr").setBank(0);
    if (ctx.header.variant === 1) ctx.nametable.set("single0");
  },

  write(ctx, bus, address, value) {
    apply(ctx, value);
  },
};
