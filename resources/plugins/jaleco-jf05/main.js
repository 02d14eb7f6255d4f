// The board wires data bit 0 to the bank's bit 1 and bit 1 to its bit 0.
export default {
  write(ctx, bus, address, value) {
    ctx.window("chr").setBank(((value & 1) << 1) | ((value >> 1) & 1));
  },
};
