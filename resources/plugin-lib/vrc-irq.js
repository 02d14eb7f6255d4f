// The VRC interrupt: an 8-bit counter clocked either every CPU cycle or once per scanline by
// a prescaler that loses 3 every CPU cycle and gains 341 when it drops to 0 or below; a
// clock at $FF reloads the latch and raises the IRQ. It runs on a timer: the state holds
// counter and prescaler as of irqAt, and the next interrupt's cycle is computed from them.
// The low 32 bits, as >>> 0 takes them: off the engine's slow number paths while the count
// fits its small integers.
function now(ctx) {
  return ctx.cycle() >>> 0;
}

// Counter clocks in `cycles` CPU cycles, and the prescaler left after them.
function clocksIn(s, cycles) {
  if ((s.irqControl & 4) !== 0) return [cycles, s.prescaler];
  const spent = 3 * cycles;
  if (spent < s.prescaler) return [0, s.prescaler - spent];
  const clocks = Math.floor((spent - s.prescaler) / 341) + 1;
  return [clocks, s.prescaler - spent + 341 * clocks];
}

function settleIrq(ctx) {
  const s = ctx.state;
  const at = now(ctx);
  if ((s.irqControl & 2) !== 0) {
    // Indexed, not destructured: the engine would walk the array's iterator.
    const spent = clocksIn(s, (at - s.irqAt) >>> 0);
    const clocks = spent[0];
    const prescaler = spent[1];
    const first = 0x100 - s.counter;
    if (clocks < first) {
      s.counter = s.counter + clocks;
    } else {
      s.counter = s.irqLatch + ((clocks - first) % (0x100 - s.irqLatch));
    }
    s.prescaler = prescaler;
  }
  s.irqAt = at;
}

// CPU cycles until the counter's next clock at $FF.
function cyclesToIrq(s) {
  const clocks = 0x100 - s.counter;
  if ((s.irqControl & 4) !== 0) return clocks;
  return Math.ceil((s.prescaler + 341 * (clocks - 1)) / 3);
}

function scheduleIrq(ctx) {
  const s = ctx.state;
  if ((s.irqControl & 2) !== 0) ctx.timer.after("irq", cyclesToIrq(s));
  else ctx.timer.cancel("irq");
}

function irqTimer(ctx) {
  settleIrq(ctx);
  ctx.irq.assert();
  scheduleIrq(ctx);
}

// Control (bit 0 on again after acknowledge, bit 1 on, bit 2 cycle mode; on reloads the
// counter and the prescaler) and acknowledge; both release the IRQ.
function irqControl(ctx, value) {
  const s = ctx.state;
  settleIrq(ctx);
  s.irqControl = value & 7;
  if ((value & 2) !== 0) {
    s.counter = s.irqLatch;
    s.prescaler = 341;
  }
  ctx.irq.release();
  scheduleIrq(ctx);
}

function irqAcknowledge(ctx) {
  const s = ctx.state;
  settleIrq(ctx);
  s.irqControl = (s.irqControl & 5) | ((s.irqControl & 1) << 1);
  ctx.irq.release();
  scheduleIrq(ctx);
}
