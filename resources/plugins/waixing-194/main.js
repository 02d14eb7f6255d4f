// include: mmc3-chr-ram.js

export default {
  reset(ctx, kind) {
    wireChrRam(ctx, 0, 2);
  },

  onCircuit(ctx, id) {
    wireChrRam(ctx, 0, 2);
  },
};
