// BJ-56 (a bootleg Sangokushi: Chuugen no Hasha). Mask $800F: $8000-$8007 the eight 1 KiB CHR
// banks, $8008-$800B the four 8 KiB PRG banks. An M2 counter runs all the time and drives the
// IRQ line from its bit 12: raised 4096 cycles after it passes 0, let go 4096 cycles later.
// The game writes $800D and then $800F; one of them acknowledges and the other clears the
// counter, the page cannot tell which.
// Guesses: each of the two clears the counter (which also lets the line go); the counter
// starts from 0 at power-on and on a reset; $800C and $800E do nothing; power-on PRG banks 0
// with the last bank at $E000; mirroring from the header (the page: seemingly vertical).
const kHalf = 4096;

function clear(ctx) {
  ctx.state.level = 0;
  ctx.irq.release();
  ctx.timer.after("irq", kHalf);
}

export default {
  reset(ctx, kind) {
    clear(ctx);
  },

  onTimer(ctx, name) {
    const s = ctx.state;
    s.level ^= 1;
    if (s.level !== 0) ctx.irq.assert();
    else ctx.irq.release();
    ctx.timer.after("irq", kHalf);
  },

  write(ctx, bus, address, value) {
    const r = address & 0x0f;
    if (r < 8) ctx.window("chr" + r).setBank(value);
    else if (r < 12) ctx.window("prg" + (r - 8)).setBank(value);
    else if (r === 0x0d || r === 0x0f) clear(ctx);
  },
};
