// T-230, YY0807 and J-2148 (bootleg Dragon Ball Z games): a VRC4 wired as VRC4e (its A0 on CPU
// A2, A1 on CPU A3) whose $8000 register reaches nothing and whose $A000 register picks the
// 16 KiB PRG bank at $8000, the last 16 KiB fixed at $C000 as on the Bandai boards the games
// came from; mirroring, CHR banks and the IRQ are the VRC4's.
// Not built: the 93C56 save EEPROM of the boards that have one ($8800 writes, $5000 reads).
// Guesses: the VRC4's PRG swap bit ($9008) does nothing; power-on PRG bank 0; no work RAM.
// include: vrc-irq.js
// include: vrc-registers.js

function showChr(ctx, index, bank) {
  ctx.window("chr" + index).setBank(bank);
}

export default {
  reset(ctx, kind) {
    if (kind === "power") {
      ctx.state.prescaler = 341;
      ctx.state.prg = 0;
    }
    ctx.window("prg0").setBank(ctx.state.prg);
    settleIrq(ctx);
    scheduleIrq(ctx);
  },

  onTimer(ctx, name) {
    irqTimer(ctx);
  },

  write(ctx, bus, address, value) {
    const group = (address >> 12) & 7;
    const r = (address >> 2) & 3;
    if (group === 2) {
      ctx.state.prg = value & 0x1f;
      ctx.window("prg0").setBank(ctx.state.prg);
    } else if (group === 1) {
      if (r < 2 && ctx.header.mirroring !== "four") ctx.nametable.set(kMirroring[value & 3]);
    } else if (group >= 3) {
      vrcWrite(ctx, group, r, value, false);
    }
  },
};
