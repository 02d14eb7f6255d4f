// Bit Corp's 4-in-1 (cartridge 4602): no menu; two DIP switches pick the 128 KiB outer bank,
// which also sets the mode. Bank 0 is Mr. Mary 2, Bit Corp's hack of the YUNG-08 SMB2J
// conversion: $5000-$5FFF the 4 KiB bank 16, $8000 bank 1, $A000 bank 0; $4022 bits 2-0 pick
// the $C000 bank through the board's table; $4120 bit 0 puts banks 0 and 8 at $6000 and
// $E000 (clear: 2 and 10); $4122 bit 0 = 0 stops and clears the 12-bit M2 counter and
// acknowledges, 1 lets it count, and its overflow 4096 cycles later raises the IRQ, held until
// acknowledged. Banks 1-3 are UNROM inside their 128 KiB: D2-D0 of a write to $8000-$FFFF at
// $8000, inner bank 7 at $C000; mirroring vertical for banks 0-2, horizontal for 3; CHR RAM.
// Guesses: the page's "probably" masks ($71FF for $4022 and $4120, $F1FF for $4122); no bus
// conflicts in UNROM mode and $5000-$7FFF open there; power-on and reset clear the registers
// (table entry 0, banks 2 and 10) and stop the counter.
const BANKS = [4, 3, 5, 3, 6, 3, 7, 3];
const PERIOD = 4096;

function dip(ctx) {
  return Number(ctx.settings.get("dip")) & 3;
}

function apply(ctx) {
  const s = ctx.state;
  const game = dip(ctx);
  if (game === 0) {
    ctx.window("prg5").setBank(16);
    ctx.window("prg6").setBank(s.swap !== 0 ? 0 : 2);
    ctx.window("prg0").setBank(1);
    ctx.window("prg1").setBank(0);
    ctx.window("prg2").setBank(BANKS[s.select]);
    ctx.window("prg3").setBank(s.swap !== 0 ? 8 : 10);
    ctx.nametable.set("vertical");
    return;
  }
  ctx.window("prg5").unmap();
  ctx.window("prg6").unmap();
  const base = game << 4;
  ctx.window("prg0").setBank(base | (s.inner << 1));
  ctx.window("prg1").setBank(base | (s.inner << 1) | 1);
  ctx.window("prg2").setBank(base | 14);
  ctx.window("prg3").setBank(base | 15);
  ctx.nametable.set(game === 3 ? "horizontal" : "vertical");
}

function stop(ctx) {
  ctx.state.enabled = 0;
  ctx.timer.cancel("irq");
  ctx.irq.release();
}

export default {
  reset(ctx, kind) {
    const s = ctx.state;
    s.select = 0;
    s.swap = 0;
    s.inner = 0;
    stop(ctx);
    apply(ctx);
  },

  onTimer(ctx, name) {
    ctx.irq.assert();
  },

  write(ctx, bus, address, value) {
    const s = ctx.state;
    if (dip(ctx) !== 0) {
      if (address >= 0x8000) {
        s.inner = value & 7;
        apply(ctx);
      }
      return;
    }
    if ((address & 0x71ff) === 0x4022) {
      s.select = value & 7;
      apply(ctx);
    } else if ((address & 0x71ff) === 0x4120) {
      s.swap = value & 1;
      apply(ctx);
    } else if ((address & 0xf1ff) === 0x4122) {
      if ((value & 1) === 0) {
        stop(ctx);
      } else if (s.enabled === 0) {
        s.enabled = 1;
        ctx.timer.after("irq", PERIOD);
      }
    }
  },
};
