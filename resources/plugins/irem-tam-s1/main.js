const kMirroring = ["single0", "horizontal", "vertical", "single1"];

export default {
  write(ctx, bus, address, value) {
    ctx.window("prg1").setBank(value & 0x1f);
    ctx.nametable.set(kMirroring[value >> 6]);
  },
};
