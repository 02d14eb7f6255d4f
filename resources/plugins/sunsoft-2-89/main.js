export default {
  write(ctx, bus, address, value) {
    ctx.window("prg0").setBank((value >> 4) & 7);
    ctx.window("chr").setBank(((value & 0x80) >> 4) | (value & 7));
    ctx.nametable.set((value & 0x08) !== 0 ? "single1" : "single0");
  },
};
