// The Namco 108's bank registers with 2 KiB CHR banks: R2-R5 at $0000, $0800, $1000 and
// $1800; R0 and R1 reach nothing.
export default {
  write(ctx, bus, address, value) {
    if ((address & 1) === 0) {
      ctx.state.select = value & 7;
      return;
    }
    const r = ctx.state.select;
    if (r >= 6) {
      ctx.window("prg" + (r - 6)).setBank(value & 0x0f);
    } else if (r >= 2) {
      const bank = (value & 0x3f) * 2;
      ctx.window("chr" + (r - 2) * 2).setBank(bank);
      ctx.window("chr" + ((r - 2) * 2 + 1)).setBank(bank + 1);
    }
  },
};
