// $8000/$9000/$A000/$B000: the latch, four bits each from the low end; $C000: IRQ control
// (bit 0 on again after acknowledge, bit 1 on, bit 2 8-bit mode), reloading the counter from
// the latch when bit 1 is set; $D000: acknowledge; $F000: the 16 KiB PRG bank at $8000. The
// counter counts up every CPU cycle; overflow (of the low byte in 8-bit mode) reloads it
// from the latch and raises the IRQ.

function now(ctx) {
  return ctx.cycle() % 0x100000000;
}

function period(s, from) {
  return (s.control & 4) !== 0 ? 0x100 - (from & 0xff) : 0x10000 - from;
}

function settle(ctx) {
  const s = ctx.state;
  const at = now(ctx);
  if ((s.control & 2) !== 0) {
    const elapsed = (at - s.counterAt) >>> 0;
    if ((s.control & 4) !== 0) {
      s.counter = (s.counter & 0xff00) | (((s.counter & 0xff) + elapsed) & 0xff);
    } else {
      s.counter = (s.counter + elapsed) & 0xffff;
    }
  }
  s.counterAt = at;
}

function schedule(ctx) {
  const s = ctx.state;
  if ((s.control & 2) !== 0) ctx.timer.after("irq", period(s, s.counter));
  else ctx.timer.cancel("irq");
}

export default {
  onTimer(ctx, name) {
    const s = ctx.state;
    s.counter = (s.control & 4) !== 0 ? (s.counter & 0xff00) | (s.latch & 0xff) : s.latch;
    s.counterAt = now(ctx);
    ctx.irq.assert();
    ctx.timer.after("irq", period(s, s.counter));
  },

  write(ctx, bus, address, value) {
    const s = ctx.state;
    const r = (address >> 12) & 7;
    if (r < 4) {
      const shift = r * 4;
      s.latch = (s.latch & ~(0x0f << shift)) | ((value & 0x0f) << shift);
      return;
    }
    if (r === 4) {
      settle(ctx);
      s.control = value & 7;
      if ((value & 2) !== 0) s.counter = s.latch;
      ctx.irq.release();
      schedule(ctx);
    } else if (r === 5) {
      settle(ctx);
      s.control = (s.control & ~2) | ((s.control & 1) << 1);
      ctx.irq.release();
      schedule(ctx);
    } else if (r === 7) {
      ctx.window("prg0").setBank(value & 7);
    }
  },
};
