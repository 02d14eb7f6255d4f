const kMirroring = ["vertical", "horizontal", "single0", "single1"];

// Decoded by A15-A11: $8800/$9800/$A800/$B800 2 KiB CHR banks; $C800 the counter, high byte
// then low byte; $D800 bit 4 starts counting and resets the byte toggle; $E800 mirroring;
// $F800 the 16 KiB PRG bank at $8000. A write with A11 clear acknowledges the IRQ. Counting
// down past 0 raises the IRQ and stops the counter at $FFFF.

function now(ctx) {
  return ctx.cycle() % 0x100000000;
}

function settle(ctx) {
  const s = ctx.state;
  if (s.enabled !== 0) s.counter = (s.counter - ((now(ctx) - s.counterAt) >>> 0)) & 0xffff;
  s.counterAt = now(ctx);
}

function schedule(ctx) {
  const s = ctx.state;
  if (s.enabled !== 0) ctx.timer.after("irq", s.counter + 1);
  else ctx.timer.cancel("irq");
}

export default {
  reset(ctx, kind) {
    settle(ctx);
    schedule(ctx);
  },

  onTimer(ctx, name) {
    const s = ctx.state;
    s.counter = 0xffff;
    s.counterAt = now(ctx);
    s.enabled = 0;
    ctx.irq.assert();
  },

  write(ctx, bus, address, value) {
    const s = ctx.state;
    if ((address & 0x0800) === 0) {
      ctx.irq.release();
      return;
    }
    const r = (address >> 12) & 7;
    if (r < 4) {
      ctx.window("chr" + r).setBank(value);
    } else if (r === 4) {
      settle(ctx);
      if (s.lowNext !== 0) s.counter = (s.counter & 0xff00) | value;
      else s.counter = (s.counter & 0x00ff) | (value << 8);
      s.lowNext = s.lowNext ^ 1;
      schedule(ctx);
    } else if (r === 5) {
      settle(ctx);
      s.enabled = (value >> 4) & 1;
      s.lowNext = 0;
      schedule(ctx);
    } else if (r === 6) {
      if (ctx.header.mirroring !== "four") ctx.nametable.set(kMirroring[value & 3]);
    } else {
      ctx.window("prg0").setBank(value & 0x0f);
    }
  },
};
