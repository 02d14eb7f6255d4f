const kMirroring = ["vertical", "horizontal", "single0", "single1"];

// Registers by A3-A0: 0-7 the 1 KiB CHR banks, 8 the 16 KiB PRG bank at $8000, 9 mirroring,
// A IRQ enable (acknowledges), B/C the counter (FCG) or the latch that A copies into it
// (LZ93D50), low then high. The counter counts down every CPU cycle while enabled and raises
// the IRQ when it passes 0, then goes on from $FFFF.

function now(ctx) {
  return ctx.cycle() % 0x100000000;
}

function settle(ctx) {
  const s = ctx.state;
  if (s.irqEnabled !== 0) s.counter = (s.counter - ((now(ctx) - s.counterAt) >>> 0)) & 0xffff;
  s.counterAt = now(ctx);
}

function schedule(ctx) {
  const s = ctx.state;
  if (s.irqEnabled !== 0) ctx.timer.after("irq", s.counter + 1);
  else ctx.timer.cancel("irq");
}

function irqTimer(ctx) {
  const s = ctx.state;
  s.counter = 0xffff;
  s.counterAt = now(ctx);
  ctx.irq.assert();
  ctx.timer.after("irq", 0x10000);
}

// The shared registers A-C and 9; false for the ones the board handles itself.
function common(ctx, r, value, lz93d50) {
  const s = ctx.state;
  switch (r) {
    case 9:
      if (ctx.header.mirroring !== "four") ctx.nametable.set(kMirroring[value & 3]);
      return true;
    case 0x0a:
      settle(ctx);
      s.irqEnabled = value & 1;
      if (lz93d50) s.counter = s.latch;
      ctx.irq.release();
      schedule(ctx);
      return true;
    case 0x0b:
    case 0x0c: {
      const shift = (r - 0x0b) * 8;
      if (lz93d50) {
        s.latch = (s.latch & ~(0xff << shift)) | (value << shift);
      } else {
        settle(ctx);
        s.counter = (s.counter & ~(0xff << shift)) | (value << shift);
        schedule(ctx);
      }
      return true;
    }
    default:
      return false;
  }
}
