const kMirroring = ["vertical", "horizontal", "single0", "single1"];

// Registers by A3-A0: 0-7 the 1 KiB CHR banks, 8 the 16 KiB PRG bank at $8000, 9 mirroring,
// A IRQ enable (acknowledges), B/C the counter (FCG) or the latch that A copies into it
// (LZ93D50), low then high. The counter counts down every CPU cycle while enabled and raises
// the IRQ when it passes 0, then goes on from $FFFF.

function now(ctx) {
  return ctx.cycle() % 0x100000000;
}

function settle(ctx) {
  const s = ctx.state;
  if (s.irqEnabled !== 0) s.counter = (s.counter - ((now(ctx) - s.counterAt) >>> 0)) & 0xffff;
  s.counterAt = now(ctx);
}

function schedule(ctx) {
  const s = ctx.state;
  if (s.irqEnabled !== 0) ctx.timer.after("irq", s.counter + 1);
  else ctx.timer.cancel("irq");
}

function irqTimer(ctx) {
  const s = ctx.state;
  s.counter = 0xffff;
  s.counterAt = now(ctx);
  ctx.irq.assert();
  ctx.timer.after("irq", 0x10000);
}

// The shared registers A-C and 9; false for the ones the board handles itself.
function common(ctx, r, value, lz93d50) {
  const s = ctx.state;
  switch (r) {
    case 9:
      if (ctx.header.mirroring !== "four") ctx.nametable.set(kMirroring[value & 3]);
      return true;
    case 0x0a:
      settle(ctx);
      s.irqEnabled = value & 1;
      if (lz93d50) s.counter = s.latch;
      ctx.irq.release();
      schedule(ctx);
      return true;
    case 0x0b:
    case 0x0c: {
      const shift = (r - 0x0b) * 8;
      if (lz93d50) {
        s.latch = (s.latch & ~(0xff << shift)) | (value << shift);
      } else {
        settle(ctx);
        s.counter = (s.counter & ~(0xff << shift)) | (value << shift);
        schedule(ctx);
      }
      return true;
    }
    default:
      return false;
  }
}

// Bit 0 of any CHR register is PRG A18 (the CHR is RAM), so both 16 KiB windows sit in the
// chosen 256 KiB half; $800D bit 5 enables the RAM at $6000.
function applyPrg(ctx) {
  const s = ctx.state;
  const outer = (s.chr0 | s.chr1 | s.chr2 | s.chr3 | s.chr4 | s.chr5 | s.chr6 | s.chr7) & 1;
  ctx.window("prg0").setBank(outer * 16 + s.prg);
  ctx.window("prg1").setBank(outer * 16 + 15);
}

export default {
  reset(ctx, kind) {
    if (kind === "power") ctx.window("ram").unmap();
    applyPrg(ctx);
    settle(ctx);
    schedule(ctx);
  },

  onTimer(ctx, name) {
    irqTimer(ctx);
  },

  write(ctx, bus, address, value) {
    const s = ctx.state;
    const r = address & 0x0f;
    if (r < 8) {
      s["chr" + r] = value;
      applyPrg(ctx);
    } else if (r === 8) {
      s.prg = value & 0x0f;
      applyPrg(ctx);
    } else if (r === 0x0d) {
      if ((value & 0x20) !== 0) ctx.window("ram").setBank(0);
      else ctx.window("ram").unmap();
    } else {
      common(ctx, r, value, true);
    }
  },
};
