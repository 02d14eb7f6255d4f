// An MMC3-style register pair wired to a Metroid conversion: $8000-$9FFF even addresses pick a
// register, odd ones write it. Registers 2-5 give bit 0 as the console nametable page of
// $2000, $2800, $2400 and $2C00 in that order; 6 and 7 the 8 KiB PRG banks at $8000 and
// $C000; 0 and 1 do nothing. The rest is fixed: 4 KiB RAM halves at $6000 (first) and $B000
// (second), 4 KiB PRG banks 15 at $7000 and 28 at $A000, 8 KiB bank 15 at $E000.
// Guesses: every register is 0 at power-on and after a reset; writes to $A000-$FFFF reach no
// register (the board's description names none there).
const kQuarterOfRegister = [0, 2, 1, 3]; // registers 2-5 -> $2000, $2800, $2400, $2C00

function apply(ctx) {
  ctx.window("prg8").setBank(ctx.state.bank8);
  ctx.window("prgc").setBank(ctx.state.bankc);
  for (let q = 0; q < 4; ++q) {
    ctx.nametable.map(q, ((ctx.state.pages >> q) & 1) !== 0 ? "ciram1" : "ciram0");
  }
}

export default {
  reset(ctx, kind) {
    ctx.state.index = 0;
    ctx.state.pages = 0;
    ctx.state.bank8 = 0;
    ctx.state.bankc = 0;
    apply(ctx);
  },

  write(ctx, bus, address, value) {
    if ((address & 1) === 0) {
      ctx.state.index = value & 7;
      return;
    }
    const r = ctx.state.index;
    if (r >= 2 && r <= 5) {
      const q = kQuarterOfRegister[r - 2];
      ctx.state.pages = (ctx.state.pages & ~(1 << q)) | ((value & 1) << q);
    } else if (r === 6) {
      ctx.state.bank8 = value;
    } else if (r === 7) {
      ctx.state.bankc = value;
    }
    apply(ctx);
  },
};
