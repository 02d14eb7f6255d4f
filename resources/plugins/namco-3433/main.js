// CHR A16 follows PPU A12: the low pattern table comes from the first 64 KiB, the high one
// from the second.
// include: namco-108.js

const chrLow = (v) => v & 0x3f;
const chrHigh = (v) => (v & 0x3f) | 0x40;

export default {
  write(ctx, bus, address, value) {
    if ((address & 1) === 0) ctx.state.select = value & 7;
    else load(ctx, ctx.state.select, value, chrLow, chrHigh);
  },
};
