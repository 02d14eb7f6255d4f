// Registers at $8000-$8003 and $A000-$A003 (A13 and A1-A0 decode): $8000 bits 0-5 the PRG
// bank at $8000 and bit 6 mirroring (1 horizontal); $8001 the PRG bank at $A000; $8002/$8003
// 2 KiB CHR banks at $0000/$0800; $A000-$A003 1 KiB CHR banks at $1000-$1C00.
export default {
  write(ctx, bus, address, value) {
    const r = (address & 0x2000) >> 11 | (address & 3);
    switch (r) {
      case 0:
        ctx.window("prg0").setBank(value & 0x3f);
        if (ctx.header.mirroring !== "four") {
          ctx.nametable.set((value & 0x40) !== 0 ? "horizontal" : "vertical");
        }
        return;
      case 1:
        ctx.window("prg1").setBank(value & 0x3f);
        return;
      case 2:
      case 3: {
        const base = (r - 2) * 2;
        ctx.window("chr" + base).setBank(value * 2);
        ctx.window("chr" + (base + 1)).setBank(value * 2 + 1);
        return;
      }
      default:
        ctx.window("chr" + r).setBank(value);
    }
  },
};
