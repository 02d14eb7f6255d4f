// $8000-$FFFF, from the address: A4-A0 the 16 KiB bank at both $8000 and $C000 and the 8 KiB
// CHR bank alike; banks 0 and 1 both give the first 32 KiB (the menu); A5 mirroring
// (1 horizontal). Cleared at power-on.
function apply(ctx, address) {
  const bank = address & 0x1f;
  if ((bank & 0x1e) === 0) {
    ctx.window("prg0").setBank(0);
    ctx.window("prg1").setBank(1);
  } else {
    ctx.window("prg0").setBank(bank);
    ctx.window("prg1").setBank(bank);
  }
  ctx.window("chr").setBank(bank);
  ctx.nametable.set((address & 0x20) !== 0 ? "horizontal" : "vertical");
}

export default {
  reset(ctx, kind) {
    apply(ctx, 0);
  },

  write(ctx, bus, address, value) {
    apply(ctx, address);
  },
};
