// A bootleg cut-down Namco 163, registers decoded with mask $FC00: $8000-$B800 (A10 clear) the
// eight 1 KiB CHR banks; $C000-$D800 bit 0 the console nametable page of $2000-$2C00; $E000,
// $E800 and $F000 five bits of the 8 KiB PRG banks at $8000, $A000 and $C000, the last bank
// fixed at $E000. The interrupt is a 16-bit counter: $8400 (mask $E400) loads its low byte,
// $A400 its high byte, whose bit 7 lets it count M2 cycles; when it wraps from $FFFF to 0
// that bit is gone, so it stops, and the IRQ is raised until the next $A400 write.
// Guesses: the banks and pages are 0 at power-on; a reset leaves the registers and stops
// nothing (the page names no reset line); addresses the mask leaves to no register, such as
// $C400 or $F800, do nothing.
function now(ctx) {
  return ctx.cycle() % 0x100000000;
}

function settle(ctx) {
  const s = ctx.state;
  const at = now(ctx);
  if ((s.counter & 0x8000) !== 0) {
    s.counter = Math.min(0x10000, s.counter + ((at - s.irqAt) >>> 0)) & 0xffff;
  }
  s.irqAt = at;
}

function schedule(ctx) {
  const s = ctx.state;
  ctx.timer.cancel("irq");
  if ((s.counter & 0x8000) !== 0) ctx.timer.after("irq", 0x10000 - s.counter);
}

function applyPages(ctx) {
  for (let q = 0; q < 4; ++q) {
    ctx.nametable.map(q, ((ctx.state.pages >> q) & 1) !== 0 ? "ciram1" : "ciram0");
  }
}

export default {
  reset(ctx, kind) {
    if (kind === "power") {
      ctx.state.pages = 0;
      ctx.state.counter = 0;
      ctx.state.irqAt = now(ctx);
      for (let i = 0; i < 3; ++i) ctx.window("prg" + i).setBank(0);
      for (let i = 0; i < 8; ++i) ctx.window("chr" + i).setBank(0);
    }
    applyPages(ctx);
  },

  onTimer(ctx, name) {
    settle(ctx);
    ctx.irq.assert();
  },

  write(ctx, bus, address, value) {
    const s = ctx.state;
    if ((address & 0x0400) !== 0) {
      if ((address & 0xe000) === 0x8000) {
        settle(ctx);
        s.counter = (s.counter & 0xff00) | value;
        schedule(ctx);
      } else if ((address & 0xe000) === 0xa000) {
        settle(ctx);
        s.counter = (value << 8) | (s.counter & 0xff);
        ctx.irq.release();
        schedule(ctx);
      }
      return;
    }
    const slot = (address >> 11) & 3;
    if (address < 0xc000) {
      ctx.window("chr" + ((address >> 11) & 7)).setBank(value);
    } else if (address < 0xe000) {
      s.pages = (s.pages & ~(1 << slot)) | ((value & 1) << slot);
      applyPages(ctx);
    } else if (slot < 3) {
      ctx.window("prg" + slot).setBank(value & 0x1f);
    }
  },
};
