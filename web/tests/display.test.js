// Exposure and the views: a display transform of the picture alone, the same in the page and
// in the preview tool, while the plot and shade() keep the shader's own values.
'use strict';

const {test} = require('node:test');
const assert = require('node:assert/strict');

const site = require('./site.js');
const {pagePicture, previewPicture, differingPixels} = site;

const shared = site.useSite();

const srgb = (v) => (v <= 0.0031308 ? 12.92 * v : 1.055 * Math.pow(v, 1 / 2.4) - 0.055);
const filmic = (x) => x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14);
const byte = (v) => Math.floor(Math.min(1, Math.max(0, v)) * 255 + 0.5);

// Each view on the cloth at a small size; the background, a flat colour, shows the curve.
const DISPLAYS = [
  {view: 'raw', exposure: 1, background: 0.25, corner: byte(0.5)},
  {view: 'raw', exposure: -2, background: 0.8, corner: byte(0.2)},
  {view: 'srgb', exposure: 0, background: 0.5, corner: byte(srgb(0.5))},
  {view: 'srgb', exposure: 0.5, background: 0.002, corner: byte(srgb(0.002 * Math.SQRT2))},
  {view: 'filmic', exposure: 0, background: 0.5, corner: byte(srgb(filmic(0.5)))},
  {view: 'filmic', exposure: 3, background: 0.9, corner: byte(srgb(Math.min(1, filmic(7.2))))},
];

test('each view equals the preview tool with the same exposure and view', async (t) => {
  for (const d of DISPLAYS) {
    const name = `view ${d.view}, exposure ${d.exposure}, background ${d.background}`;
    await t.test(name, async () => {
      const bg = [d.background, d.background, d.background].join(',');
      const page = await site.openExplorer(
        shared, `layout=cloth&samples=1&view=${d.view}&exposure=${d.exposure}&background=${bg}`);
      const shown = await pagePicture(page);
      await page.close();
      const expected = previewPicture([
        '--layout', 'cloth', '--size', `${shown.width}x${shown.height}`, '--samples', '1',
        '--labels', 'off', '--background', bg, '--view', d.view, '--exposure',
        String(d.exposure)]);
      assert.equal(differingPixels(shown, expected), 0, `${name}: pixels differ from the tool`);
      assert.deepEqual([...shown.rgb.subarray(0, 3)], [d.corner, d.corner, d.corner],
                       `${name}: the background pixel`);
    });
  }
});

test('the view changes the picture but neither the plot nor shade()', async () => {
  const page = await site.openExplorer(shared, 'layout=sphere&samples=1');
  const observe = async () => ({
    picture: await pagePicture(page),
    plot: await page.$eval('#plot', (c) =>
      Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data).join(',')),
    shaded: await page.evaluate(() => window.korvanthisel.shade(
      {position: [0, 0, 0], normal: [0, 1, 0], color: [0.8, 0.6, 0.4], luminous: 0.5,
       diffuse: 1, specular: 1, roughness: 0.5},
      [{direction: [0, -0.96, 0.28], color: [1, 1, 1]}]).color),
  });
  const raw = await observe();
  await page.select('#view', 'filmic');
  await page.$eval('#exposure-number', (box) => {
    box.value = '1.5';
    box.dispatchEvent(new Event('change'));
  });
  const filmicView = await observe();
  await page.close();
  assert.ok(differingPixels(raw.picture, filmicView.picture) > 1000, 'the view changed nothing');
  assert.equal(filmicView.plot, raw.plot, 'the plot follows the view');
  assert.deepEqual(filmicView.shaded, raw.shaded);
});
