// Two PRG chips in one file: the main chip (the largest power of two that fits) and, after it,
// a small extra chip (16 or 64 KiB). $8000-$9FFF: D4 mirroring (1 horizontal), D3-D0 PRG
// A17-A14 at $8000. $A000-$FFFF: D6-D4 PRG A20-A18 for both halves, D3-D0 PRG A17-A14 at
// $C000, and CPU A14 picks the chip at $8000 (0 the extra one); $C000 always reads the main
// chip. Only the extra chip's own address lines reach it. Guesses: $C000-$DFFF writes act
// like $E000-$FFFF (the older reading of the board: A14 alone chooses the chip); with no extra
// chip in the file $8000 reads the main chip; a reset clears all three registers, as the chip
// select is documented to be.
function sizes(ctx) {
  const banks = ctx.storage("prg").size >> 14;
  let main = 1;
  while (main * 2 <= banks) main *= 2;
  return { main, extra: banks - main };
}

function apply(ctx) {
  const { main, extra } = sizes(ctx);
  const outer = ctx.state.outer;
  const high = (outer >> 4) & 7;
  if (ctx.state.main !== 0 || extra === 0) {
    ctx.window("prg0").setBank(((high << 4) | (ctx.state.inner & 0x0f)) % main);
  } else {
    ctx.window("prg0").setBank(main + ((ctx.state.inner & 0x0f) % extra));
  }
  ctx.window("prg1").setBank(((high << 4) | (outer & 0x0f)) % main);
  ctx.nametable.set((ctx.state.inner & 0x10) !== 0 ? "horizontal" : "vertical");
}

export default {
  reset(ctx, kind) {
    ctx.state.inner = 0;
    ctx.state.outer = 0;
    ctx.state.main = 0;
    apply(ctx);
  },

  write(ctx, bus, address, value) {
    if (address < 0xa000) {
      ctx.state.inner = value;
    } else {
      ctx.state.outer = value;
      ctx.state.main = (address >> 14) & 1;
    }
    apply(ctx);
  },
};
