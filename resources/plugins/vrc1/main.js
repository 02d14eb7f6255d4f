// $8000/$A000/$C000: 8 KiB PRG banks; $9000: bit 0 mirroring (vertical, horizontal; a
// four-screen board keeps its wiring), bits 1 and 2 the fifth bit of the two CHR banks;
// $E000/$F000: the low four bits of the CHR banks at $0000 and $1000.
export default {
  write(ctx, bus, address, value) {
    const s = ctx.state;
    switch (address & 0xf000) {
      case 0x8000: ctx.window("prg0").setBank(value & 0x0f); return;
      case 0xa000: ctx.window("prg1").setBank(value & 0x0f); return;
      case 0xc000: ctx.window("prg2").setBank(value & 0x0f); return;
      case 0x9000:
        if (ctx.header.mirroring !== "four") {
          ctx.nametable.set((value & 1) !== 0 ? "horizontal" : "vertical");
        }
        s.chr0 = (s.chr0 & 0x0f) | ((value & 2) << 3);
        s.chr1 = (s.chr1 & 0x0f) | ((value & 4) << 2);
        break;
      case 0xe000: s.chr0 = (s.chr0 & 0x10) | (value & 0x0f); break;
      case 0xf000: s.chr1 = (s.chr1 & 0x10) | (value & 0x0f); break;
      default: return;
    }
    ctx.window("chr0").setBank(s.chr0);
    ctx.window("chr1").setBank(s.chr1);
  },
};
