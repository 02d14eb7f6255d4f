// The Namco 108 family: $8000 (even) selects one of eight bank registers, $8001 (odd) loads
// it: R0 and R1 are 2 KiB CHR banks at $0000 and $0800 (bit 0 ignored), R2-R5 1 KiB at
// $1000-$1FFF, R6 and R7 8 KiB PRG at $8000 and $A000 (4 address lines). The board's own
// wiring of the upper CHR lines comes in as chrLow (R0, R1) and chrHigh (R2-R5).
function load(ctx, r, value, chrLow, chrHigh) {
  if (r < 2) {
    const bank = chrLow(value) & ~1;
    ctx.window("chr" + r * 2).setBank(bank);
    ctx.window("chr" + (r * 2 + 1)).setBank(bank | 1);
  } else if (r < 6) {
    ctx.window("chr" + (r + 2)).setBank(chrHigh(value));
  } else {
    ctx.window("prg" + (r - 6)).setBank(value & 0x0f);
  }
}
