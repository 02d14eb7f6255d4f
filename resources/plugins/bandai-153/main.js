// include: bandai-fcg.js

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
