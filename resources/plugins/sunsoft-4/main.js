// $8000/$9000/$A000/$B000: 2 KiB CHR banks; $C000/$D000: the two 1 KiB CHR ROM banks (bit 7
// forced on: the upper 128 KiB) that serve as nametables; $E000: bits 0-1 mirroring
// (vertical, horizontal, one-screen 0, one-screen 1), bit 4 nametables from CHR ROM;
// $F000: bits 0-3 the PRG bank at $8000, bit 4 enables the PRG RAM.
const kLayout = [[0, 1, 0, 1], [0, 0, 1, 1], [0, 0, 0, 0], [1, 1, 1, 1]];

function applyNametables(ctx) {
  const s = ctx.state;
  const layout = kLayout[s.control & 3];
  const fromChr = (s.control & 0x10) !== 0 && ctx.header.chrSize > 0;
  for (let q = 0; q < 4; ++q) {
    const which = layout[q];
    if (fromChr) ctx.nametable.map(q, "chr", (which === 0 ? s.nt0 : s.nt1) | 0x80);
    else ctx.nametable.map(q, which === 0 ? "ciram0" : "ciram1");
  }
}

export default {
  reset(ctx, kind) {
    if (kind === "power") ctx.window("ram").unmap();
    applyNametables(ctx);
  },

  write(ctx, bus, address, value) {
    const s = ctx.state;
    const r = (address >> 12) & 7;
    if (r < 4) {
      ctx.window("chr" + r).setBank(value);
    } else if (r < 6) {
      if (r === 4) s.nt0 = value & 0x7f;
      else s.nt1 = value & 0x7f;
      applyNametables(ctx);
    } else if (r === 6) {
      s.control = value & 0x13;
      applyNametables(ctx);
    } else {
      ctx.window("prg0").setBank(value & 0x0f);
      const ram = ctx.window("ram");
      if ((value & 0x10) !== 0) ram.setBank(0);
      else ram.unmap();
    }
  },
};
