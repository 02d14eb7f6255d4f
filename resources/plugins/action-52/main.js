// $8000-$FFFF, from the address: A13 mirroring (1 horizontal), A12-A11 the 512 KiB PRG chip
// (chip 2 is not fitted; chip 3 is the third chip in the file), A10-A6 the 16 KiB bank,
// A5 16 KiB mode, A3-A0 with D1-D0 the 8 KiB CHR bank. $4020-$5FFF: four 4-bit registers
// selected by A1-A0 (the menu keeps its state there).
const kNibbles = ["nibble0", "nibble1", "nibble2", "nibble3"];

function apply(ctx, address, value) {
  const chip = (address >> 11) & 3;
  const prg0 = ctx.window("prg0");
  const prg1 = ctx.window("prg1");
  if (chip === 2) {
    prg0.unmap();
    prg1.unmap();
  } else {
    const bank = (chip === 3 ? 2 : chip) * 32 + ((address >> 6) & 0x1f);
    if ((address & 0x20) !== 0) {
      prg0.setBank(bank);
      prg1.setBank(bank);
    } else {
      prg0.setBank(bank & ~1);
      prg1.setBank(bank | 1);
    }
  }
  ctx.window("chr").setBank(((address & 0x0f) << 2) | (value & 3));
  ctx.nametable.set((address & 0x2000) !== 0 ? "horizontal" : "vertical");
}

export default {
  reset(ctx, kind) {
    apply(ctx, 0x8000, 0);
  },

  read(ctx, bus, address) {
    return ctx.state[kNibbles[address & 3]];
  },

  write(ctx, bus, address, value) {
    if (address < 0x8000) {
      ctx.state[kNibbles[address & 3]] = value & 0x0f;
      return;
    }
    apply(ctx, address, value);
  },
};
