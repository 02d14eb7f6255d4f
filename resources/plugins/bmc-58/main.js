// $8000-$FFFF, from the address: A2-A0 the 16 KiB bank, A5-A3 the 8 KiB CHR bank, A6 16 KiB
// mode (0: the 32 KiB the bank lies in), A7 mirroring (1 horizontal). Cleared at power-on.
function apply(ctx, address) {
  const bank = address & 7;
  if ((address & 0x40) !== 0) {
    ctx.window("prg0").setBank(bank);
    ctx.window("prg1").setBank(bank);
  } else {
    ctx.window("prg0").setBank(bank & ~1);
    ctx.window("prg1").setBank(bank | 1);
  }
  ctx.window("chr").setBank((address >> 3) & 7);
  ctx.nametable.set((address & 0x80) !== 0 ? "horizontal" : "vertical");
}

export default {
  reset(ctx, kind) {
    apply(ctx, 0);
  },

  write(ctx, bus, address, value) {
    apply(ctx, address);
  },
};
