// $8000-$FFFF, from the address: A2-A0 the PRG and the 8 KiB CHR bank number alike, A14 32 KiB
// (A2-A1) rather than 16 KiB twice, A3 mirroring (1 horizontal). Reads of $6000-$7FFF with A4
// clear see bit 7 set; the other bits keep the bus's last value, the address's high byte for
// an absolute read.
function apply(ctx, address) {
  const bank = address & 7;
  if ((address & 0x4000) !== 0) {
    ctx.window("prg0").setBank(bank & ~1);
    ctx.window("prg1").setBank(bank | 1);
  } else {
    ctx.window("prg0").setBank(bank);
    ctx.window("prg1").setBank(bank);
  }
  ctx.window("chr").setBank(bank);
  ctx.nametable.set((address & 8) !== 0 ? "horizontal" : "vertical");
}

export default {
  reset(ctx, kind) {
    apply(ctx, 0);
  },

  read(ctx, bus, address) {
    if ((address & 0x10) !== 0) return undefined;
    return 0x80 | (address >> 8);
  },

  write(ctx, bus, address, value) {
    apply(ctx, address);
  },
};
