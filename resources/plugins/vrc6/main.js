const kMirroring = ["vertical", "horizontal", "single0", "single1"];

// $8000 the 16 KiB PRG bank at $8000; $C000 the 8 KiB bank at $C000; $B003 bits 2-3
// mirroring and bit 7 PRG RAM enable; $D000-$E003 the 1 KiB CHR banks; $F000 IRQ latch,
// $F001 control, $F002 acknowledge. Mapper 26 swaps A0 and A1. $9000-$B002 are the sound
// registers, which this board leaves out.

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
    if (kind === "power") ctx.state.prescaler = 341;
    settleIrq(ctx);
    scheduleIrq(ctx);
  },

  onTimer(ctx, name) {
    irqTimer(ctx);
  },

  write(ctx, bus, address, value) {
    const r = ctx.header.mapper === 26 ? ((address & 1) << 1) | ((address >> 1) & 1) : address & 3;
    switch (address & 0xf000) {
      case 0x8000:
        ctx.window("prg0").setBank(value & 0x0f);
        return;
      case 0xc000:
        ctx.window("prg1").setBank(value & 0x1f);
        return;
      case 0xb000:
        if (r !== 3) return;
        if (ctx.header.mirroring !== "four") ctx.nametable.set(kMirroring[(value >> 2) & 3]);
        if ((value & 0x80) !== 0) ctx.window("ram").setBank(0);
        else ctx.window("ram").unmap();
        return;
      case 0xd000:
      case 0xe000:
        ctx.window("chr" + (((address >> 12) - 0xd) * 4 + r)).setBank(value);
        return;
      case 0xf000:
        if (r === 0) ctx.state.irqLatch = value;
        else if (r === 1) irqControl(ctx, value);
        else if (r === 2) irqAcknowledge(ctx);
        return;
      default:
        return;
    }
  },
};
