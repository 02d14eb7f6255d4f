// The register holds the 32 KiB bank in bits 0-2 (bit 3 on 512 KiB boards) and the
// one-screen page in bit 4.
export default {
  write(ctx, bus, address, value) {
    ctx.window("prg").setBank(value & 0x0F);
    ctx.nametable.set((value & 0x10) !== 0 ? "single1" : "single0");
  },
};
