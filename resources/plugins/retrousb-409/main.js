// retroUSB's DPCMcart ("A Winner is You"): an oversized UNROM that latches the address of a
// write instead of the data: A11-A0 select the 16 KiB bank at $8000 (PRG A25-A14, up to
// 64 MiB); $C000-$FFFF keeps the last bank; unbanked CHR RAM and the header's mirroring. The
// game writes at $C000-$CFFF only. Guesses: the page's "probably $8000" decoding, so every
// write to $8000-$FFFF is taken; the latch is 0 at power-on and after a reset.
export default {
  reset(ctx, kind) {
    ctx.state.bank = 0;
    ctx.window("prg0").setBank(0);
  },

  write(ctx, bus, address, value) {
    ctx.state.bank = address & 0x0fff;
    ctx.window("prg0").setBank(ctx.state.bank);
  },
};
