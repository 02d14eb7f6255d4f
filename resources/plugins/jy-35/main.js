// J.Y. Company ASIC on a board with 8 KiB of WRAM (35): the banks, nametables and IRQ of 209,
// no outer bank; $6000-$7FFF is the WRAM whenever $D000 bit 7 does not map PRG ROM there.
// A NES 2.0 header's PRG RAM size replaces the 8 KiB; with none the range is open bus.
function jyPrgBank(ctx, bank) {
  return bank;
}

function jyChrBank(ctx, slot, bank) {
  return bank;
}

function jyNoPrgAt6000(ctx) {
  if (ctx.storage("wram").size === 0) ctx.window("prg6").unmap();
  else ctx.window("prg6").select("wram", 0);
}

// include: jy-asic.js

export default jyAsic;
