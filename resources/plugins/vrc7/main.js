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

// include: vrc-irq.js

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
