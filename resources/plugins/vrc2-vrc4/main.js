// include: vrc-irq.js
// include: vrc-registers.js
// include: vrc2-vrc4.js

function showChr(ctx, index, bank) {
  ctx.window(kChrNames[index]).setBank(bank);
}
