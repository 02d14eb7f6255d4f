// Only 6 CHR and 4 PRG address lines are connected.
// include: namco-108.js

const chrLine = (v) => v & 0x3f;

export default {
  write(ctx, bus, address, value) {
    if ((address & 1) === 0) ctx.state.select = value & 7;
    else load(ctx, ctx.state.select, value, chrLine, chrLine);
  },
};
