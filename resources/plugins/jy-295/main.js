// J.Y. Company ASIC on the JY-014B/JY-095/JY-096/JY-099/JY-109/JY-110 multicarts (295). $D003
// bits 2-0 pick both the 128 KiB outer PRG bank (PRG A19-A17) and the 128 KiB outer CHR bank
// (CHR A19-A17); the bank registers' bits above them are masked off. Without CHR ROM the board
// has 8 KiB of CHR RAM that is not banked. $D003 at power-on is 0.
// Guess: $D003 follows the ASIC's decoding (A11 set ignored) rather than the page's mask $F003.
function jyPrgBank(ctx, bank) {
  return ((ctx.state.outer & 7) << 4) | (bank & 0x0f);
}

function jyChrBank(ctx, slot, bank) {
  if (ctx.header.chrSize === 0) return slot;
  return ((ctx.state.outer & 7) << 7) | (bank & 0x7f);
}

function jyNoPrgAt6000(ctx) {
  ctx.window("prg6").unmap();
}

// include: jy-asic.js

export default jyAsic;
