const kMirroring = ["vertical", "horizontal", "single0", "single1"];

// $8000 the 16 KiB PRG bank at $8000; $C000 the 8 KiB bank at $C000; $B003 bits 2-3
// mirroring and bit 7 PRG RAM enable; $D000-$E003 the 1 KiB CHR banks; $F000 IRQ latch,
// $F001 control, $F002 acknowledge. Mapper 26 swaps A0 and A1. $9000-$B002 are the sound
// registers, which this board leaves out.

// include: vrc-irq.js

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
