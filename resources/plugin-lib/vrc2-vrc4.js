// Konami VRC2 and VRC4, shared by the boards built on them (the including script gives
// vrc-irq.js and vrc-registers.js first). Registers sit at $8000-$F003 in groups of four; which
// CPU address lines reach the two register-select inputs depends on the board (mapper and
// submapper), and old headers without a submapper get both candidate lines ORed.

// [select line 0 mask, select line 1 mask, VRC2]
function wiring(header) {
  const v = header.variant;
  switch (header.mapper) {
    case 21: return v === 1 ? [0x02, 0x04, false] : v === 2 ? [0x40, 0x80, false] : [0x42, 0x84, false];
    case 22: return [0x02, 0x01, true];
    case 252:
    case 253: return [0x04, 0x08, false];
    case 27: return [0x05, 0x0a, false];  // World Hero's board: 23's wiring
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

// The header stays the same for the context's life: its wiring is worked out once.
let wired = null;

function wiringOf(header) {
  if (wired === null) wired = wiring(header);
  return wired;
}

// A VRC2 board without work RAM answers $6000-$6FFF with a one-bit latch that games write and
// read back in bit 0. The manifest cannot leave bits 1-7 undriven, so they read back as
// written; $7000-$7FFF stays open.
function wireRam(ctx) {
  if (!wiring(ctx.header)[2] || ctx.storage("wram").size !== 0) return;
  ctx.window("ram").select("latch", 0);
}

export default {
  reset(ctx, kind) {
    if (kind === "power") {
      ctx.state.prescaler = 341;
      wireRam(ctx);
    }
    applyPrg(ctx);
    settleIrq(ctx);
    scheduleIrq(ctx);
  },

  onTimer(ctx, name) {
    irqTimer(ctx);
  },

  write(ctx, bus, address, value) {
    // Indexed, not destructured: the engine would walk the array's iterator on every write.
    const w = wiringOf(ctx.header);
    const r = ((address & w[0]) !== 0 ? 1 : 0) | ((address & w[1]) !== 0 ? 2 : 0);
    vrcWrite(ctx, (address >> 12) & 7, r, value, w[2]);
  },
};
