// CHR A16 follows PPU A12 as on mapper 88, and bit 6 of every write to $8000-$FFFF picks
// the single-screen nametable.
// include: namco-108.js

const chrLow = (v) => v & 0x3f;
const chrHigh = (v) => (v & 0x3f) | 0x40;

export default {
  write(ctx, bus, address, value) {
    ctx.nametable.set((value & 0x40) !== 0 ? "single1" : "single0");
    if (address >= 0xa000) return;
    if ((address & 1) === 0) ctx.state.select = value & 7;
    else load(ctx, ctx.state.select, value, chrLow, chrHigh);
  },
};
