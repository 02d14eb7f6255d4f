// $8000-$FFFF, from the address: A2-A0 the 16 KiB bank at both $8000 and $C000 and the 8 KiB
// CHR bank alike, A3 mirroring (1 horizontal). Cleared at power-on.
function apply(ctx, address) {
  const bank = address & 7;
  ctx.window("prg0").setBank(bank);
  ctx.window("prg1").setBank(bank);
  ctx.window("chr").setBank(bank);
  ctx.nametable.set((address & 8) !== 0 ? "horizontal" : "vertical");
}

export default {
  reset(ctx, kind) {
    apply(ctx, 0);
  },

  write(ctx, bus, address, value) {
    apply(ctx, address);
  },
};
