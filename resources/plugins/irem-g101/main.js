// $8000-$8FFF: PRG bank 0; $9000-$9FFF: bit 0 mirroring (1 horizontal), bit 1 swaps bank 0
// with the fixed second-to-last bank; $A000-$AFFF: PRG bank at $A000; $B000-$BFFF: the 1 KiB
// CHR bank that A2-A0 select. Submapper 1 has no $9000 register and one-screen mirroring.
function applyPrg(ctx) {
  const s = ctx.state;
  const bank = s.prg0;
  const last2 = ctx.window("prg0").bankCount - 2;
  ctx.window("prg0").setBank(s.mode !== 0 ? last2 : bank);
  ctx.window("prg2").setBank(s.mode !== 0 ? bank : last2);
}

export default {
  reset(ctx, kind) {
    if (ctx.header.variant === 1) ctx.nametable.set("single0");
    applyPrg(ctx);
  },

  write(ctx, bus, address, value) {
    const s = ctx.state;
    switch (address & 0xf000) {
      case 0x8000:
        s.prg0 = value & 0x1f;
        applyPrg(ctx);
        return;
      case 0x9000:
        if (ctx.header.variant === 1) return;
        if (ctx.header.mirroring !== "four") {
          ctx.nametable.set((value & 1) !== 0 ? "horizontal" : "vertical");
        }
        s.mode = (value >> 1) & 1;
        applyPrg(ctx);
        return;
      case 0xa000:
        ctx.window("prg1").setBank(value & 0x1f);
        return;
      default:
        ctx.window("chr" + (address & 7)).setBank(value);
    }
  },
};
