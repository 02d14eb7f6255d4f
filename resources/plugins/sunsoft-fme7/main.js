const kMirroring = ["vertical", "horizontal", "single0", "single1"];
// The bank windows by command, named once rather than on every write.
const kChrWindows = ["chr0", "chr1", "chr2", "chr3", "chr4", "chr5", "chr6", "chr7"];
const kPrgWindows = ["prg0", "prg1", "prg2"];

// $8000-$9FFF: command; $A000-$BFFF: its parameter. 0-7: 1 KiB CHR banks; 8: $6000 bank (bits
// 0-5), bit 6 RAM instead of ROM, bit 7 RAM enabled; 9-B: 8 KiB PRG banks at $8000-$C000;
// C: mirroring; D: IRQ control (bit 0 IRQ, bit 7 counting), acknowledges; E/F: counter low
// and high. The counter counts down every CPU cycle while counting is on; wrapping from 0
// to $FFFF raises the IRQ when it is enabled. It runs on a timer, not per cycle.

// The low 32 bits, as >>> 0 takes them: off the engine's slow number paths while the count
// fits its small integers.
function now(ctx) {
  return ctx.cycle() >>> 0;
}

// The counter's value now; the state keeps it as of counterAt.
function counterNow(ctx) {
  const s = ctx.state;
  if ((s.irqControl & 0x80) === 0) return s.counter;
  return (s.counter - ((now(ctx) - s.counterAt) >>> 0)) & 0xffff;
}

function settle(ctx) {
  ctx.state.counter = counterNow(ctx);
  ctx.state.counterAt = now(ctx);
}

function schedule(ctx) {
  const s = ctx.state;
  if ((s.irqControl & 0x81) === 0x81) ctx.timer.after("irq", s.counter + 1);
  else ctx.timer.cancel("irq");
}

function applyLow(ctx) {
  const v = ctx.state.low;
  const low = ctx.window("low");
  if ((v & 0x40) === 0) {
    low.select("prg", v & 0x3f);
    low.setAccess("r");
  } else if ((v & 0x80) !== 0) {
    low.select("wram", v & 0x3f);
    low.setAccess("rw");
  } else {
    low.unmap();
  }
}

export default {
  reset(ctx, kind) {
    if (kind === "power") applyLow(ctx);
    settle(ctx);
    schedule(ctx);
  },

  onTimer(ctx, name) {
    ctx.state.counter = 0xffff;
    ctx.state.counterAt = now(ctx);
    ctx.irq.assert();
    ctx.timer.after("irq", 0x10000);
  },

  write(ctx, bus, address, value) {
    const s = ctx.state;
    if (address < 0xa000) {
      s.command = value & 0x0f;
      return;
    }
    const c = s.command;
    if (c < 8) {
      ctx.window(kChrWindows[c]).setBank(value);
    } else if (c === 8) {
      s.low = value;
      applyLow(ctx);
    } else if (c < 0x0c) {
      ctx.window(kPrgWindows[c - 9]).setBank(value & 0x3f);
    } else if (c === 0x0c) {
      if (ctx.header.mirroring !== "four") ctx.nametable.set(kMirroring[value & 3]);
    } else {
      settle(ctx);
      if (c === 0x0d) {
        s.irqControl = value & 0x81;
        ctx.irq.release();
      } else if (c === 0x0e) {
        s.counter = (s.counter & 0xff00) | value;
      } else {
        s.counter = (s.counter & 0x00ff) | (value << 8);
      }
      schedule(ctx);
    }
  },
};
