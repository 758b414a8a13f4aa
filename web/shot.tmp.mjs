import { launchBrowser, recordingHandlersScript } from './shared/testing/browser.mjs';
const cases = JSON.parse(process.argv[2]);
const ctx = await launchBrowser();
const page = await ctx.newPage();
await page.addInitScript(recordingHandlersScript);
await page.goto('file:///work/wt/drawing/build/WebContent/index.html');
for (const [name, text] of cases) {
  await page.evaluate(t => window.receiveContent(t), text);
  await page.waitForTimeout(200);
  const el = await page.$('.msd-container svg');
  await el.screenshot({ path: `/tmp/drawing-shots/${name}.png` });
  console.log(name, await page.evaluate(() => { const b = document.getElementById('error-banner'); return b.hidden ? '' : b.textContent; }));
}
await ctx.close();
