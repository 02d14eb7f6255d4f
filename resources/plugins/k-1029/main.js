// Address bits 1-0 pick the mode, the data the 16 KiB bank B (bits 5-0), the mirroring (bit 6,
// 1 horizontal) and the 8 KiB half p (bit 7, NROM-64 only):
//   0 NROM-256: B with A14 from the CPU;  1 UNROM: B, then B OR 7 at $C000;
//   2 NROM-64: 8 KiB half p of B everywhere;  3 NROM-128: B twice.
// The real board also write-protects its CHR RAM in modes 0 and 3 and has no PRG RAM, but the
// many mapper-hacked single games filed under this number need both, so both stay open.
function set16(ctx, at, bank) {
  ctx.window("prg" + at).setBank(bank * 2);
  ctx.window("prg" + (at + 1)).setBank(bank * 2 + 1);
}

function apply(ctx, mode, value) {
  const bank = value & 0x3f;
  if (mode === 0) {
    set16(ctx, 0, bank & ~1);
    set16(ctx, 2, bank | 1);
  } else if (mode === 1) {
    set16(ctx, 0, bank);
    set16(ctx, 2, bank | 7);
  } else if (mode === 2) {
    const half = bank * 2 + (value >> 7);
    for (let i = 0; i < 4; ++i) ctx.window("prg" + i).setBank(half);
  } else {
    set16(ctx, 0, bank);
    set16(ctx, 2, bank);
  }
  ctx.nametable.set((value & 0x40) !== 0 ? "horizontal" : "vertical");
}

export default {
  reset(ctx, kind) {
    apply(ctx, 0, 0);
  },

  write(ctx, bus, address, value) {
    apply(ctx, address & 3, value);
  },
};
