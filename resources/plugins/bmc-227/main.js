// The address of a write to $8000-$FFFF is latched (power-on 0):
//   A0 S: PRG A14 from the CPU (32 KiB) rather than from A2
//   A1 mirroring (1 horizontal)
//   A4-A2 the inner 16 KiB bank, A6-A5 (and A8 on 227) the outer 128 KiB bank
//   A7 O: NROM modes; clear, $C000 holds inner bank 0, or 7 when A9 (L) is set
// 242 boards of 640 KiB select their 128 KiB replacement chip (the file's last) while A10 is
// clear. The pads that pick a multicart's menu read as 0. CHR RAM is write-protected in the
// NROM modes on 227 submapper 1 (multicarts); Chinese RPGs (submapper 0) keep it writable.
function apply(ctx, a) {
  const h = ctx.header;
  const wide = h.mapper === 227;
  let outer = (a >> 5) & 3;
  if (wide) outer |= ((a >> 8) & 1) << 2;
  let base = outer * 8;
  if (!wide && h.prgSize === 640 * 1024 && (a & 0x0400) === 0) base = 32;
  const inner = (a >> 2) & 7;
  const s = (a & 1) !== 0;
  const nrom = (a & 0x80) !== 0;
  ctx.window("prg0").setBank(base + (s ? inner & 6 : inner));
  let high;
  if (nrom) high = s ? inner | 1 : inner;
  else high = (a & 0x200) !== 0 ? 7 : 0;
  ctx.window("prg1").setBank(base + high);
  ctx.nametable.set((a & 2) !== 0 ? "horizontal" : "vertical");
  if (wide && h.variant === 1 && h.chrSize === 0) ctx.window("chr").setAccess(nrom ? "r" : "rw");
}

export default {
  reset(ctx, kind) {
    apply(ctx, 0);
  },

  write(ctx, bus, address, value) {
    apply(ctx, address);
  },
};
