// $4800 the data port of the chip's 128-byte RAM (address and auto-increment from $F800);
// $5000/$5800 the IRQ counter, low 8 and high 7 bits plus the enable in bit 7, read back
// as they count; $8000-$B800 the 1 KiB CHR banks, $C000-$D800 the nametables, values $E0
// and up naming nametable RAM page (value & 1); $E000/$E800/$F000 the 8 KiB PRG banks,
// $E800 bits 6 and 7 keeping each pattern half on CHR ROM; $F800 the PRG RAM write
// protection and the chip RAM address. The counter counts up every CPU cycle while
// enabled and raises the IRQ on reaching $7FFF, where it stops; it runs on a timer.
// Nametable RAM is a cartridge storage here so the pattern windows can show it too.

function now(ctx) {
  return ctx.cycle() % 0x100000000;
}

function counterNow(ctx) {
  const s = ctx.state;
  if (s.irqEnabled === 0 || s.counter >= 0x7fff) return s.counter;
  return Math.min(0x7fff, s.counter + ((now(ctx) - s.counterAt) >>> 0));
}

function settle(ctx) {
  ctx.state.counter = counterNow(ctx);
  ctx.state.counterAt = now(ctx);
}

function schedule(ctx) {
  const s = ctx.state;
  if (s.irqEnabled !== 0 && s.counter < 0x7fff) ctx.timer.after("irq", 0x7fff - s.counter);
  else ctx.timer.cancel("irq");
}

function wireChr(ctx, i) {
  const v = ctx.state["chr" + i];
  const off = (ctx.state.ciramOff >> (i >> 2)) & 1;
  if (v >= 0xe0 && off === 0) ctx.window("chr" + i).select("ciram", v & 1);
  else ctx.window("chr" + i).select("chr", v);
}

function wireNametable(ctx, q) {
  const v = ctx.state["nt" + q];
  if (v >= 0xe0) ctx.nametable.map(q, "ciram", v & 1);
  else ctx.nametable.map(q, "chr", v);
}

function wireRam(ctx) {
  const p = ctx.state.protect;
  for (let i = 0; i < 4; ++i) {
    const open = (p & 0xf0) === 0x40 && ((p >> i) & 1) === 0;
    ctx.window("ram" + i).setAccess(open ? "rw" : "r");
  }
}

// The battery keeps the chip RAM only on boards that have one.
function chipRam(ctx) {
  return ctx.storage(ctx.header.battery ? "chipnv" : "chip");
}

function chipPort(ctx, value) {
  const s = ctx.state;
  const at = s.chipAddress;
  if (s.chipIncrement !== 0) s.chipAddress = (at + 1) & 0x7f;
  if (value === undefined) return chipRam(ctx).read(at);
  chipRam(ctx).write(at, value);
  return undefined;
}

export default {
  reset(ctx, kind) {
    if (kind === "power") {
      for (let i = 0; i < 8; ++i) wireChr(ctx, i);
      for (let q = 0; q < 4; ++q) wireNametable(ctx, q);
      wireRam(ctx);
    }
    settle(ctx);
    schedule(ctx);
  },

  onTimer(ctx, name) {
    settle(ctx);
    ctx.irq.assert();
  },

  read(ctx, bus, address) {
    if (address < 0x5000) return chipPort(ctx);
    const c = counterNow(ctx);
    if (address < 0x5800) return c & 0xff;
    return (ctx.state.irqEnabled << 7) | (c >> 8);
  },

  write(ctx, bus, address, value) {
    const s = ctx.state;
    const r = address >> 11;
    if (address < 0x5000) {
      chipPort(ctx, value);
    } else if (address < 0x6000) {
      settle(ctx);
      if (address < 0x5800) {
        s.counter = (s.counter & 0x7f00) | value;
      } else {
        s.counter = (s.counter & 0xff) | ((value & 0x7f) << 8);
        s.irqEnabled = value >> 7;
      }
      ctx.irq.release();
      schedule(ctx);
    } else if (r < 0x18) {
      s["chr" + (r - 0x10)] = value;
      wireChr(ctx, r - 0x10);
    } else if (r < 0x1c) {
      s["nt" + (r - 0x18)] = value;
      wireNametable(ctx, r - 0x18);
    } else if (r < 0x1f) {
      s["prg" + (r - 0x1c)] = value & 0x3f;
      ctx.window("prg" + (r - 0x1c)).setBank(value & 0x3f);
      if (r === 0x1d) {
        s.ciramOff = value >> 6;
        for (let i = 0; i < 8; ++i) wireChr(ctx, i);
      }
    } else {
      s.protect = value;
      s.chipAddress = value & 0x7f;
      s.chipIncrement = value >> 7;
      wireRam(ctx);
    }
  },
};
