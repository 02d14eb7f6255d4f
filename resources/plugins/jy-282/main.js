// J.Y. Company ASIC on the JY-101/JY-105/JY-114 multicarts (282). $D003: bits 2-1 the 256 KiB
// outer PRG bank (PRG A19-A18); bit 5 clear masks the CHR banks to 256 KiB with bit 0 as CHR
// A18, bit 5 set masks them to 512 KiB (bit 0 ignored); bit 4 lets bit 3 through as CHR A19
// (held at 0 otherwise). $D003 at power-on is 0.
// Guesses: bit 5 sizes the CHR outer bank only (the PRG outer bank stays 256 KiB), and $D003
// follows the ASIC's decoding (A11 set ignored) rather than the board page's mask $F003.
function jyPrgBank(ctx, bank) {
  return ((ctx.state.outer & 6) << 4) | (bank & 0x1f);
}

function jyChrBank(ctx, slot, bank) {
  const o = ctx.state.outer;
  const a19 = (o & 0x10) !== 0 ? (o & 8) << 6 : 0;
  return (o & 0x20) !== 0 ? a19 | (bank & 0x1ff) : a19 | ((o & 1) << 8) | (bank & 0xff);
}

function jyNoPrgAt6000(ctx) {
  ctx.window("prg6").unmap();
}

// include: jy-asic.js

export default jyAsic;
