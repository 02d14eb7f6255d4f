// include: mmc3-chr-ram.js

export default {
  reset(ctx, kind) {
    wireChrRam(ctx, 8, 4);
  },

  onCircuit(ctx, id) {
    wireChrRam(ctx, 8, 4);
  },
};
