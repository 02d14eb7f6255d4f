// $8000 (even) selects one of eight bank registers, $8001 (odd) loads it: R0 and R1 are 2 KiB
// CHR banks at $0000 and $0800, R2-R5 1 KiB at $1000-$1FFF, R6 and R7 8 KiB PRG at $8000 and
// $A000. Only 6 CHR and 4 PRG address lines are connected.
export default {
  write(ctx, bus, address, value) {
    if ((address & 1) === 0) {
      ctx.state.select = value & 7;
      return;
    }
    const r = ctx.state.select;
    if (r < 2) {
      ctx.window("chr" + r * 2).setBank(value & 0x3e);
      ctx.window("chr" + (r * 2 + 1)).setBank((value & 0x3e) | 1);
    } else if (r < 6) {
      ctx.window("chr" + (r + 2)).setBank(value & 0x3f);
    } else {
      ctx.window("prg" + (r - 6)).setBank(value & 0x0f);
    }
  },
};
