// Each bank register is written as two nibbles (even address low, odd address high):
// $8000-$8003 and $9000-$9001 the PRG banks at $8000/$A000/$C000; $9002 RAM enable (bit 0)
// and write enable (bit 1); $A000-$D003 the eight 1 KiB CHR banks; $E000-$E003 the reload
// value, lowest nibble first; $F000 reloads the counter and acknowledges; $F001 IRQ control
// (bit 0 counting, bits 1-3 count only the low 12, 8 or 4 bits), acknowledges; $F002
// mirroring. Counting down past 0 in the counted bits raises the IRQ.
const kMirroring = ["horizontal", "vertical", "single0", "single1"];

function now(ctx) {
  return ctx.cycle() % 0x100000000;
}

function mask(s) {
  if ((s.control & 8) !== 0) return 0x000f;
  if ((s.control & 4) !== 0) return 0x00ff;
  if ((s.control & 2) !== 0) return 0x0fff;
  return 0xffff;
}

function settle(ctx) {
  const s = ctx.state;
  const at = now(ctx);
  if ((s.control & 1) !== 0) {
    const m = mask(s);
    const elapsed = (at - s.counterAt) >>> 0;
    s.counter = (s.counter & ~m & 0xffff) | (((s.counter & m) - elapsed) & m);
  }
  s.counterAt = at;
}

function schedule(ctx) {
  const s = ctx.state;
  if ((s.control & 1) !== 0) ctx.timer.after("irq", (s.counter & mask(s)) + 1);
  else ctx.timer.cancel("irq");
}

function nibble(old, address, value) {
  return (address & 1) !== 0 ? (old & 0x0f) | ((value & 0x0f) << 4) : (old & 0xf0) | (value & 0x0f);
}

function applyRam(ctx) {
  const ram = ctx.window("ram");
  const c = ctx.state.ramControl;
  if ((c & 1) === 0) {
    ram.unmap();
    return;
  }
  ram.setBank(0);
  ram.setAccess((c & 2) !== 0 ? "rw" : "r");
}

export default {
  reset(ctx, kind) {
    if (kind === "power") applyRam(ctx);
    settle(ctx);
    schedule(ctx);
  },

  onTimer(ctx, name) {
    const s = ctx.state;
    const m = mask(s);
    s.counter = s.counter | m;
    s.counterAt = now(ctx);
    ctx.irq.assert();
    ctx.timer.after("irq", m + 1);
  },

  write(ctx, bus, address, value) {
    const s = ctx.state;
    const group = (address >> 12) & 7;  // $8000 -> 0
    const r = address & 3;
    if (group === 0 || (group === 1 && r < 2)) {
      const name = "prg" + (group * 2 + (r >> 1));
      s[name] = nibble(s[name], address, value);
      ctx.window(name).setBank(s[name]);
      return;
    }
    if (group === 1) {
      if (r === 2) {
        s.ramControl = value & 3;
        applyRam(ctx);
      }
      return;
    }
    if (group < 6) {
      const name = "chr" + ((group - 2) * 2 + (r >> 1));
      s[name] = nibble(s[name], address, value);
      ctx.window(name).setBank(s[name]);
      return;
    }
    if (group === 6) {
      const shift = r * 4;
      s.reload = (s.reload & ~(0x0f << shift)) | ((value & 0x0f) << shift);
      return;
    }
    switch (r) {
      case 0:
        settle(ctx);
        s.counter = s.reload;
        ctx.irq.release();
        schedule(ctx);
        return;
      case 1:
        settle(ctx);
        s.control = value & 0x0f;
        ctx.irq.release();
        schedule(ctx);
        return;
      case 2:
        if (ctx.header.mirroring !== "four") ctx.nametable.set(kMirroring[value & 3]);
        return;
      default:
        return;
    }
  },
};
