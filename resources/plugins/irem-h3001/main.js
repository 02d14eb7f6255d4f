// $8000/$A000/$C000: 8 KiB PRG banks; $9001 bit 7: mirroring (1 horizontal); $9003 bit 7:
// counting on, acknowledges; $9004: reloads the counter from the latch, acknowledges;
// $9005/$9006: latch high and low; $B000-$B007: 1 KiB CHR banks. The counter counts down
// every CPU cycle while on; reaching 0 raises the IRQ and stops it there.

function now(ctx) {
  return ctx.cycle() % 0x100000000;
}

function settle(ctx) {
  const s = ctx.state;
  if (s.enabled !== 0) {
    const elapsed = (now(ctx) - s.counterAt) >>> 0;
    s.counter = elapsed >= s.counter ? 0 : s.counter - elapsed;
  }
  s.counterAt = now(ctx);
}

function schedule(ctx) {
  const s = ctx.state;
  if (s.enabled !== 0 && s.counter !== 0) ctx.timer.after("irq", s.counter);
  else ctx.timer.cancel("irq");
}

export default {
  onTimer(ctx, name) {
    ctx.state.counter = 0;
    ctx.state.counterAt = now(ctx);
    ctx.irq.assert();
  },

  write(ctx, bus, address, value) {
    const s = ctx.state;
    switch (address & 0xf000) {
      case 0x8000: ctx.window("prg0").setBank(value); return;
      case 0xa000: ctx.window("prg1").setBank(value); return;
      case 0xc000: ctx.window("prg2").setBank(value); return;
      case 0xb000: ctx.window("chr" + (address & 7)).setBank(value); return;
      default: break;
    }
    switch (address & 7) {
      case 1:
        if (ctx.header.mirroring !== "four") {
          ctx.nametable.set((value & 0x80) !== 0 ? "horizontal" : "vertical");
        }
        return;
      case 3:
        settle(ctx);
        s.enabled = value >> 7;
        ctx.irq.release();
        schedule(ctx);
        return;
      case 4:
        settle(ctx);
        s.counter = s.latch;
        ctx.irq.release();
        schedule(ctx);
        return;
      case 5: s.latch = (s.latch & 0x00ff) | (value << 8); return;
      case 6: s.latch = (s.latch & 0xff00) | value; return;
      default: return;
    }
  },
};
