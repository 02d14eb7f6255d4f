// Bandai Karaoke Studio (M60001). The latch at $8000-$FFFF (bus conflicts): bits 3-0 the 16 KiB
// bank at $8000, bit 4 picks the internal ROM (1) or the expansion cartridge (0), bit 5 the
// mirroring (0 vertical, 1 horizontal), bit 6 a latch bit nothing reads. $C000 holds the
// internal ROM's last bank. The files put the 128 KiB internal ROM first and the expansion
// ROM, when dumped, after it; without one the expansion banks are open bus.
// $6000-$7FFF reads the tethered microphone: bit 0 its A button, bit 1 its B button (0 while
// pressed), bit 2 the 1-bit ADC of the microphone; bits 7-3 are open bus (the address's high
// byte, the last byte the CPU fetched).
// Guesses: the latch at power-on is 0; bank numbers past a ROM's end wrap within it; the
// host's keys A and S are the microphone's buttons and a held M is a loud microphone.
const kInternalBanks = 8;

function wire(ctx) {
  const v = ctx.state.latch;
  const prg0 = ctx.window("prg0");
  const internal = Math.min(kInternalBanks, prg0.bankCount);
  const expansion = prg0.bankCount - internal;
  if ((v & 0x10) !== 0) prg0.setBank((v & 0x0f) % internal);
  else if (expansion > 0) prg0.setBank(internal + (v & 0x0f) % expansion);
  else prg0.unmap();
  ctx.window("prg1").setBank(internal - 1);
  ctx.nametable.set((v & 0x20) !== 0 ? "horizontal" : "vertical");
}

export default {
  reset(ctx, kind) {
    wire(ctx);
  },

  read(ctx, bus, address) {
    const k = ctx.keys;
    return ((address >> 8) & 0xf8) | (k.isDown("KeyM") ? 4 : 0) | (k.isDown("KeyS") ? 0 : 2) |
           (k.isDown("KeyA") ? 0 : 1);
  },

  write(ctx, bus, address, value) {
    ctx.state.latch = value;
    wire(ctx);
  },
};
