// Lord of King (BTL-900218): a VRC2 with its register selects on CPU A2 and A3 (the VRC4e
// layout, mask $F00C): $8000 and $A000 the 8 KiB PRG banks before the last two, $9000 bit 0
// the mirroring, $B000-$E00C the CHR banks, low then high nibble. In place of the VRC4's
// interrupt, $F008 lets a counter of M2 cycles run and $F00C stops it, clears it and
// acknowledges; the counter's bit 10 drives the IRQ line, so 1024 cycles after the start
// it is asserted and 1024 cycles later it lets go by itself, and so on.
// Guesses: $F000 and $F004 do nothing; $F008 while counting changes nothing; power-on and a
// reset leave the counter stopped; no work RAM; power-on banks 0.
// include: vrc-registers.js

const kHalf = 1024;

function showChr(ctx, index, bank) {
  ctx.window("chr" + index).setBank(bank);
}

function stop(ctx) {
  ctx.state.running = 0;
  ctx.state.level = 0;
  ctx.timer.cancel("irq");
  ctx.irq.release();
}

export default {
  reset(ctx, kind) {
    applyPrg(ctx);
    stop(ctx);
  },

  onTimer(ctx, name) {
    const s = ctx.state;
    s.level ^= 1;
    if (s.level !== 0) ctx.irq.assert();
    else ctx.irq.release();
    ctx.timer.after("irq", kHalf);
  },

  write(ctx, bus, address, value) {
    const group = (address >> 12) & 7;
    const r = (address >> 2) & 3;
    if (group !== 7) {
      vrcWrite(ctx, group, r, value, true);
    } else if (r === 3) {
      stop(ctx);
    } else if (r === 2 && ctx.state.running === 0) {
      ctx.state.running = 1;
      ctx.timer.after("irq", kHalf);
    }
  },
};
