// Registers sit at $8000-$F003 in groups of four; which CPU address lines reach the two
// register-select inputs depends on the board (mapper and submapper), and old headers
// without a submapper get both candidate lines ORed. VRC2 has 4-bit CHR high nibbles, one
// mirroring bit and no interrupt; VRC2a (22) drops the CHR bank's low bit.
//   $8000 PRG bank at $8000 (or $C000 when swapped)    $9000 mirroring
//   $9002 bit 1 PRG swap (VRC4)                        $A000 PRG bank at $A000
//   $B000-$E003 CHR banks, low then high nibble        $F000-$F003 interrupt (VRC4)
const kMirroring = ["vertical", "horizontal", "single0", "single1"];

// [select line 0 mask, select line 1 mask, VRC2]
function wiring(header) {
  const v = header.variant;
  switch (header.mapper) {
    case 21: return v === 1 ? [0x02, 0x04, false] : v === 2 ? [0x40, 0x80, false] : [0x42, 0x84, false];
    case 22: return [0x02, 0x01, true];
    case 23:
      if (v === 1) return [0x01, 0x02, false];
      if (v === 2) return [0x04, 0x08, false];
      if (v === 3) return [0x01, 0x02, true];
      return [0x05, 0x0a, false];
    default:
      if (v === 1) return [0x02, 0x01, false];
      if (v === 2) return [0x08, 0x04, false];
      if (v === 3) return [0x02, 0x01, true];
      return [0x0a, 0x05, false];
  }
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

function applyPrg(ctx) {
  const s = ctx.state;
  const last2 = ctx.window("prg0").bankCount - 2;
  ctx.window("prg0").setBank(s.swap !== 0 ? last2 : s.prg0);
  ctx.window("prg2").setBank(s.swap !== 0 ? s.prg0 : last2);
}

function applyChr(ctx, index) {
  const bank = ctx.state["chr" + index];
  ctx.window("chr" + index).setBank(ctx.header.mapper === 22 ? bank >> 1 : bank);
}

export default {
  reset(ctx, kind) {
    if (kind === "power") ctx.state.prescaler = 341;
    applyPrg(ctx);
    settleIrq(ctx);
    scheduleIrq(ctx);
  },

  onTimer(ctx, name) {
    irqTimer(ctx);
  },

  write(ctx, bus, address, value) {
    const s = ctx.state;
    const [line0, line1, vrc2] = wiring(ctx.header);
    const r = ((address & line0) !== 0 ? 1 : 0) | ((address & line1) !== 0 ? 2 : 0);
    const group = (address >> 12) & 7;  // $8000 -> 0
    switch (group) {
      case 0:
        s.prg0 = value & 0x1f;
        applyPrg(ctx);
        return;
      case 1:
        if (vrc2 || r < 2) {
          if (ctx.header.mirroring !== "four") {
            ctx.nametable.set(kMirroring[vrc2 ? value & 1 : value & 3]);
          }
        } else if (r === 2) {
          s.swap = (value >> 1) & 1;
          applyPrg(ctx);
        }
        return;
      case 2:
        ctx.window("prg1").setBank(value & 0x1f);
        return;
      case 7:
        if (vrc2) return;
        // $F000/$F001 latch nibbles, $F002 control, $F003 acknowledge.
        if (r === 0) s.irqLatch = (s.irqLatch & 0xf0) | (value & 0x0f);
        else if (r === 1) s.irqLatch = (s.irqLatch & 0x0f) | ((value & 0x0f) << 4);
        else if (r === 2) irqControl(ctx, value);
        else irqAcknowledge(ctx);
        return;
      default: {
        const index = (group - 3) * 2 + (r >> 1);
        const name = "chr" + index;
        if ((r & 1) === 0) s[name] = (s[name] & 0x1f0) | (value & 0x0f);
        else s[name] = (s[name] & 0x0f) | ((value & (vrc2 ? 0x0f : 0x1f)) << 4);
        applyChr(ctx, index);
      }
    }
  },
};
