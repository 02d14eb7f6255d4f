const kMirroring = ["vertical", "horizontal", "single0", "single1"];

// Two registers per $1000 page, the second at A3 (VRC7b), A4 (VRC7a) or either: $8000/$8x
// PRG banks at $8000 and $A000; $9000 the PRG bank at $C000 ($9010/$9030 are the sound
// chip's and are left out); $A000-$D0x0 the 1 KiB CHR banks; $E000 bits 0-1 mirroring,
// bit 7 PRG RAM enable; $E0x0 IRQ latch; $F000 control; $F0x0 acknowledge.
function second(header, address) {
  const v = header.variant;
  const line = v === 1 ? 0x08 : v === 2 ? 0x10 : 0x18;
  return (address & line) !== 0;
}

// The VRC interrupt: an 8-bit counter clocked either every CPU cycle or once per scanline by
// a prescaler that loses 3 every CPU cycle and gains 341 when it drops to 0 or below; a
// clock at $FF reloads the latch and raises the IRQ. It runs on a timer: the state holds
// counter and prescaler as of irqAt, and the next interrupt's cycle is computed from them.
function now(ctx) {
  return ctx.cycle() % 0x100000000;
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
    const [clocks, prescaler] = clocksIn(s, (at - s.irqAt) >>> 0);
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

export default {
  reset(ctx, kind) {
    if (kind === "power") {
      ctx.state.prescaler = 341;
      ctx.window("ram").unmap();
    }
    settleIrq(ctx);
    scheduleIrq(ctx);
  },

  onTimer(ctx, name) {
    irqTimer(ctx);
  },

  write(ctx, bus, address, value) {
    const page = (address >> 12) & 7;  // $8000 -> 0
    const odd = second(ctx.header, address);
    switch (page) {
      case 0:
        ctx.window(odd ? "prg1" : "prg0").setBank(value & 0x3f);
        return;
      case 1:
        if (!odd) ctx.window("prg2").setBank(value & 0x3f);
        return;
      case 6:
        if (odd) {
          ctx.state.irqLatch = value;
          return;
        }
        if (ctx.header.mirroring !== "four") ctx.nametable.set(kMirroring[value & 3]);
        if ((value & 0x80) !== 0) ctx.window("ram").setBank(0);
        else ctx.window("ram").unmap();
        return;
      case 7:
        if (odd) irqAcknowledge(ctx);
        else irqControl(ctx, value);
        return;
      default:
        ctx.window("chr" + ((page - 2) * 2 + (odd ? 1 : 0))).setBank(value);
    }
  },
};
