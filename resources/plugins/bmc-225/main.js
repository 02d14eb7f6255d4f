// $8000-$FFFF, from the address: A14 the high bit of both bank numbers, A13 mirroring
// (1 horizontal), A12 16 KiB mode, A11-A6 the 16 KiB bank (32 KiB mode drops its low bit),
// A5-A0 the 8 KiB CHR bank. $5800-$5FFF: four 4-bit registers selected by A1-A0.
const kNibbles = ["nibble0", "nibble1", "nibble2", "nibble3"];

function apply(ctx, address) {
  const high = (address >> 8) & 0x40;
  const bank = high | ((address >> 6) & 0x3f);
  if ((address & 0x1000) !== 0) {
    ctx.window("prg0").setBank(bank);
    ctx.window("prg1").setBank(bank);
  } else {
    ctx.window("prg0").setBank(bank & ~1);
    ctx.window("prg1").setBank(bank | 1);
  }
  ctx.window("chr").setBank(high | (address & 0x3f));
  ctx.nametable.set((address & 0x2000) !== 0 ? "horizontal" : "vertical");
}

export default {
  reset(ctx, kind) {
    apply(ctx, 0x8000);
  },

  read(ctx, bus, address) {
    return ctx.state[kNibbles[address & 3]];
  },

  write(ctx, bus, address, value) {
    if (address < 0x8000) {
      ctx.state[kNibbles[address & 3]] = value & 0x0f;
      return;
    }
    apply(ctx, address);
  },
};
