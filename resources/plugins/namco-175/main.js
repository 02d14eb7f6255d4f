// $8000-$BFFF: the 1 KiB CHR bank of the 2 KiB page that A13-A11 give; $C000 bit 0: PRG RAM
// enable (2 KiB, mirrored through $6000-$7FFF); $E000/$E800/$F000: the 8 KiB PRG banks at
// $8000/$A000/$C000.
const kRam = ["ram", "ram1", "ram2", "ram3"];

export default {
  reset(ctx, kind) {
    if (kind === "power") for (const id of kRam) ctx.window(id).unmap();
  },

  write(ctx, bus, address, value) {
    const page = (address >> 11) & 0x0f;  // $8000 -> 0, $8800 -> 1 ...
    if (page < 8) {
      ctx.window("chr" + page).setBank(value);
    } else if (page === 8) {
      for (const id of kRam) {
        if ((value & 1) !== 0) ctx.window(id).setBank(0);
        else ctx.window(id).unmap();
      }
    } else if (page >= 12 && page <= 14) {
      ctx.window("prg" + (page - 12)).setBank(value & 0x3f);
    }
  },
};
