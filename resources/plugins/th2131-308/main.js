// A VRC2b clone (CPU A0 and A1 on the chip's A0 and A1) with an interrupt of its own in place of
// the VRC's: $F003 D7-D4 load a 4-bit high counter; $F001 starts a 12-bit low counter that
// counts M2 cycles, and each time it reaches 2048 the high counter goes down by one; while the
// high counter is 0 and the low one below 2048 the IRQ is raised. $F000 acknowledges, stops the
// count and clears the low counter. From a cleared low counter the IRQ thus comes 4096 times
// the high counter's value cycles after the start.
// Guesses: the IRQ, once raised, is held until $F000; the high counter wraps below 0; a start
// while counting changes nothing; $F002 does nothing; a reset stops and clears the interrupt
// like $F000, keeping the high counter (0 at power-on); no work RAM or VRC2 latch at $6000.
// include: vrc-registers.js

function showChr(ctx, index, bank) {
  ctx.window("chr" + index).setBank(bank);
}

function now(ctx) {
  return ctx.cycle() % 0x100000000;
}

// Brings the counters up to the current cycle.
function settle(ctx) {
  const s = ctx.state;
  const at = now(ctx);
  if (s.irqOn !== 0) {
    const elapsed = (at - s.irqAt) >>> 0;
    // times the low counter (unwrapped) steps from 2047 to 2048 in (low, low + elapsed]
    const steps = Math.floor((s.irqLow + elapsed + 2048) / 4096) -
                  Math.floor((s.irqLow + 2048) / 4096);
    s.irqHigh = (s.irqHigh - steps) & 15;
    s.irqLow = (s.irqLow + elapsed) & 0xfff;
  }
  s.irqAt = at;
}

// Cycles until the IRQ condition holds, from settled counters.
function cyclesToIrq(s) {
  if (s.irqHigh === 0) return s.irqLow < 2048 ? 0 : 4096 - s.irqLow;
  const first = s.irqLow < 2048 ? 2048 - s.irqLow : 6144 - s.irqLow;
  return first + (s.irqHigh - 1) * 4096 + 2048;
}

function schedule(ctx) {
  const s = ctx.state;
  ctx.timer.cancel("irq");
  if (s.irqOn === 0 || s.irqLine !== 0) return;
  const cycles = cyclesToIrq(s);
  if (cycles === 0) raise(ctx);
  else ctx.timer.after("irq", cycles);
}

function raise(ctx) {
  ctx.state.irqLine = 1;
  ctx.irq.assert();
}

function stop(ctx) {
  const s = ctx.state;
  s.irqOn = 0;
  s.irqLow = 0;
  s.irqLine = 0;
  s.irqAt = now(ctx);
  ctx.timer.cancel("irq");
  ctx.irq.release();
}

export default {
  reset(ctx, kind) {
    if (kind === "power") ctx.state.irqHigh = 0;
    applyPrg(ctx);
    stop(ctx);
  },

  onTimer(ctx, name) {
    settle(ctx);
    raise(ctx);
  },

  write(ctx, bus, address, value) {
    const group = (address >> 12) & 7;
    const r = address & 3;
    if (group !== 7) {
      vrcWrite(ctx, group, r, value, true);
      return;
    }
    if (r === 0) {
      stop(ctx);
    } else if (r === 1) {
      if (ctx.state.irqOn !== 0) return;
      settle(ctx);
      ctx.state.irqOn = 1;
      schedule(ctx);
    } else if (r === 3) {
      settle(ctx);
      ctx.state.irqHigh = value >> 4;
      schedule(ctx);
    }
  },
};
