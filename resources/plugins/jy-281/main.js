// J.Y. Company ASIC on the multicarts of 281: as 295, but with 256 KiB outer banks. $D003's low
// bits pick both the outer PRG bank (PRG A20-A18) and the outer CHR bank (CHR A20-A18); the bank
// registers' bits above them are masked off. $D003 at power-on is 0.
// Guesses (the board has no page of its own; the 295 and ASIC pages describe it by reference):
// the field is bits 2-0 as on 295, and $D003 follows the ASIC's decoding (A11 set ignored).
function jyPrgBank(ctx, bank) {
  return ((ctx.state.outer & 7) << 5) | (bank & 0x1f);
}

function jyChrBank(ctx, slot, bank) {
  return ((ctx.state.outer & 7) << 8) | (bank & 0xff);
}

function jyNoPrgAt6000(ctx) {
  ctx.window("prg6").unmap();
}

// include: jy-asic.js

export default jyAsic;
