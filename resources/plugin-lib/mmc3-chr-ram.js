// MMC3 clones whose CHR pages first .. first + count - 1 are the board's CHR RAM (page
// p is RAM page p - first, no mirrors); every other page reads the CHR ROM.
function wireChrRam(ctx, first, count) {
  const mmc3 = ctx.circuit("mmc3");
  for (let i = 0; i < 8; ++i) {
    const page = mmc3.bank("character", i * 0x400);
    const w = ctx.window("chr" + i);
    if (page >= first && page < first + count) w.select("chrram", page - first);
    else w.select("chr", page);
  }
}
