// $8000 (A0 clear): PMOP PPPP, the PRG number's bits 4-0 and (bit 7) bit 5, O 16 KiB mode,
// M mirroring (1 vertical); $8001 (A0 set): bit 0, the PRG number's bit 6. Clear, the 32 KiB
// the number lies in. Both registers clear at power-on and reset.
function apply(ctx) {
  const low = ctx.state.low;
  const bank = (low & 0x1f) | ((low >> 2) & 0x20) | (ctx.state.high << 6);
  if ((low & 0x20) !== 0) {
    ctx.window("prg0").setBank(bank);
    ctx.window("prg1").setBank(bank);
  } else {
    ctx.window("prg0").setBank(bank & ~1);
    ctx.window("prg1").setBank(bank | 1);
  }
  ctx.nametable.set((low & 0x40) !== 0 ? "vertical" : "horizontal");
}

export default {
  reset(ctx, kind) {
    ctx.state.low = 0;
    ctx.state.high = 0;
    apply(ctx);
  },

  write(ctx, bus, address, value) {
    if ((address & 1) === 0) ctx.state.low = value;
    else ctx.state.high = value & 1;
    apply(ctx);
  },
};
