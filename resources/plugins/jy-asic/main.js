// J.Y. Company ASIC on its single-game boards (90, 209, 211): no outer bank wired, so the bank
// numbers reach the ROM as they are and the last bank is the ROM's; $6000-$7FFF is open bus
// unless $D000 bit 7 maps PRG ROM there.
function jyPrgBank(ctx, bank) {
  return bank;
}

function jyChrBank(ctx, slot, bank) {
  return bank;
}

function jyNoPrgAt6000(ctx) {
  ctx.window("prg6").unmap();
}

// include: jy-asic.js

export default jyAsic;
