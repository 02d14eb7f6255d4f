export default {
  write(ctx, bus, address, value) {
    if (address < 0xc000) ctx.state.block = (value >> 3) & 3;
    else ctx.state.page = value & 3;
    const base = ctx.state.block * 4;
    ctx.window("prg0").setBank(base + ctx.state.page);
    ctx.window("prg1").setBank(base + 3);
  },
};
