// L1A16 (a 4-in-1 with Crisis Force): a VRC4 clone wired as VRC4e (its A0 on CPU A2, A1 on
// CPU A3) inside 128 KiB of PRG and CHR, and an outer register over $6800-$6FFF: D1-D0 PRG
// and CHR A17-A18, D3 a lock until reset (D2 unused). 2 KiB of work RAM fill $6000-$6FFF,
// mirrored once; writes to $6800-$6FFF reach the RAM as well as the register, which is why
// Crisis Force needs the lock. The VRC4: $8000 the PRG bank at $8000 (at $C000 when $9008
// bit 1 swaps), $A000 the one at $A000, the block's second-last bank in the other of the two
// and its last at $E000; $9000 the mirroring; $B000-$E00C the CHR banks, low then high nibble;
// $F000-$F00C the interrupt's latch nibbles, control and acknowledge.
// Guesses: the RAM ignores the VRC4's $9008 bit 0; reset clears the register and its lock.
// include: vrc-irq.js
// include: vrc-registers.js

function showChr(ctx, index, bank) {
  ctx.window("chr" + index).setBank(((ctx.state.outer & 3) << 7) | (bank & 0x7f));
}

function wirePrg(ctx) {
  const s = ctx.state;
  const base = (s.outer & 3) << 4;
  const fixed = base | 0x0e;
  ctx.window("prg0").setBank(s.swap !== 0 ? fixed : base | (s.prg0 & 0x0f));
  ctx.window("prg1").setBank(base | (s.prg1 & 0x0f));
  ctx.window("prg2").setBank(s.swap !== 0 ? base | (s.prg0 & 0x0f) : fixed);
  ctx.window("prg3").setBank(base | 0x0f);
}

function wireAll(ctx) {
  wirePrg(ctx);
  for (let i = 0; i < 8; ++i) showChr(ctx, i, ctx.state["chr" + i]);
}

export default {
  reset(ctx, kind) {
    if (kind === "power") ctx.state.prescaler = 341;
    ctx.state.outer = 0;
    wireAll(ctx);
    settleIrq(ctx);
    scheduleIrq(ctx);
  },

  onTimer(ctx, name) {
    irqTimer(ctx);
  },

  write(ctx, bus, address, value) {
    const s = ctx.state;
    if (address < 0x8000) {
      ctx.storage("wram").write(address & 0x7ff, value);
      if ((s.outer & 8) === 0) {
        s.outer = value & 0x0f;
        wireAll(ctx);
      }
      return;
    }
    const group = (address >> 12) & 7;
    if (group === 2) {
      s.prg1 = value & 0x1f;
    } else {
      vrcWrite(ctx, group, (address >> 2) & 3, value, false);
    }
    wirePrg(ctx);
  },
};
