// LH53 (the Nazo no Murasamejou conversion). CPU $8000-$FFFF is the fixed 32 KiB bank 3, with
// the 8 KiB of PRG RAM laid over $B800-$D7FF; $F000-$FFFF (mask $F000) picks the 8 KiB bank
// at $6000. A write to $E000-$EFFF acknowledges, clears the M2 counter and with bit 1 set lets
// it count: on reaching 7560 it raises the IRQ.
// Guesses: the IRQ is held until the next $E000 write and the counter raises it only once;
// power-on and a reset stop the counter and leave the $6000 bank at 0; writes to the ROM
// parts of $8000-$DFFF go nowhere.
const kPeriod = 7560;
const kBank3 = 3 * 0x8000;

export default {
  reset(ctx, kind) {
    ctx.state.enabled = 0;
    ctx.timer.cancel("irq");
    ctx.irq.release();
    ctx.window("rom8").setOffset(kBank3);
    ctx.window("romd").setOffset(kBank3 + 0x5800);
  },

  onTimer(ctx, name) {
    ctx.irq.assert();
  },

  write(ctx, bus, address, value) {
    if (address >= 0xf000) {
      ctx.window("prg6").setBank(value);
      return;
    }
    ctx.irq.release();
    ctx.timer.cancel("irq");
    ctx.state.enabled = (value >> 1) & 1;
    if (ctx.state.enabled !== 0) ctx.timer.after("irq", kPeriod);
  },
};
