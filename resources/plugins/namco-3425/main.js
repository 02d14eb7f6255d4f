// $8000 (even) selects one of eight bank registers, $8001 (odd) loads it: R0 and R1 are 2 KiB
// CHR banks at $0000 and $0800, R2-R5 1 KiB at $1000-$1FFF, R6 and R7 8 KiB PRG at $8000 and
// $A000. CHR A15 of R0 and R1 also drives CIRAM A10, so the nametables at
// $2000-$27FF follow R0's bit 5 and those at $2800-$2FFF R1's.
function load(ctx, r, value) {
  if (r < 2) {
    const bank = value & 0x3e;
    ctx.window("chr" + r * 2).setBank(bank);
    ctx.window("chr" + (r * 2 + 1)).setBank(bank | 1);
  } else if (r < 6) {
    ctx.window("chr" + (r + 2)).setBank(value & 0x3f);
  } else {
    ctx.window("prg" + (r - 6)).setBank(value & 0x0f);
  }
}

function page(value) {
  return (value & 0x20) !== 0 ? "ciram1" : "ciram0";
}

export default {
  reset(ctx, kind) {
    for (let q = 0; q < 4; ++q) ctx.nametable.map(q, "ciram0");
  },

  write(ctx, bus, address, value) {
    if ((address & 1) === 0) {
      ctx.state.select = value & 7;
      return;
    }
    const r = ctx.state.select;
    load(ctx, r, value);
    if (r < 2) {
      ctx.nametable.map(r * 2, page(value));
      ctx.nametable.map(r * 2 + 1, page(value));
    }
  },
};
