// CHR A15 of R0 and R1 also drives CIRAM A10, so the nametables at $2000-$27FF follow R0's
// bit 5 and those at $2800-$2FFF R1's.
// include: namco-108.js

const chrLow = (v) => v & 0x3f;
const chrHigh = (v) => v & 0x3f;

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
    load(ctx, r, value, chrLow, chrHigh);
    if (r < 2) {
      ctx.nametable.map(r * 2, page(value));
      ctx.nametable.map(r * 2 + 1, page(value));
    }
  },
};
