// $7EF0/$7EF1: 2 KiB CHR banks at $0000/$0800 (bit 0 ignored); $7EF2-$7EF5: 1 KiB CHR banks
// at $1000-$1C00; $7EF6/$7EF7: bit 0 mirroring (1 vertical); $7EF8/$7EF9: $A3 enables the
// 128-byte internal RAM at $7F00-$7FFF (mirrored once); $7EFA-$7EFF: PRG banks at $8000,
// $A000 and $C000, two addresses each. The 207 board wires bit 7 of $7EF0/$7EF1 to CIRAM A10
// for $2000-$27FF/$2800-$2FFF instead, and has no mirroring register.
const taitoX1005 = {
  reset(ctx, kind) {
    if (ctx.header.mapper === 207 && kind === "power") {
      for (let q = 0; q < 4; ++q) ctx.nametable.map(q, "ciram0");
    }
  },

  read(ctx, bus, address) {
    if (ctx.state.ramEnabled === 0) return undefined;
    return ctx.storage("iram").read(address & 0x7f);
  },

  write(ctx, bus, address, value) {
    if (address >= 0x7f00) {
      if (ctx.state.ramEnabled !== 0) ctx.storage("iram").write(address & 0x7f, value);
      return;
    }
    const r = address & 0x0f;
    const pagesFromChr = ctx.header.mapper === 207;
    if (r < 2) {
      const bank = pagesFromChr ? value & 0x7f : value;
      ctx.window("chr" + r * 2).setBank(bank & 0xfe);
      ctx.window("chr" + (r * 2 + 1)).setBank(bank | 1);
      if (pagesFromChr) {
        const page = (value & 0x80) !== 0 ? "ciram1" : "ciram0";
        ctx.nametable.map(r * 2, page);
        ctx.nametable.map(r * 2 + 1, page);
      }
    } else if (r < 6) {
      ctx.window("chr" + (r + 2)).setBank(value);
    } else if (r < 8) {
      if (!pagesFromChr && ctx.header.mirroring !== "four") {
        ctx.nametable.set((value & 1) !== 0 ? "vertical" : "horizontal");
      }
    } else if (r < 10) {
      ctx.state.ramEnabled = value === 0xa3 ? 1 : 0;
    } else {
      ctx.window("prg" + ((r - 10) >> 1)).setBank(value);
    }
  },
};
