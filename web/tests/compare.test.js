// Side by side: settings A and B shaded at once, split or beside each other, both in the
// address, with both sets of curves in the plot.
'use strict';

const {test} = require('node:test');
const assert = require('node:assert/strict');

const site = require('./site.js');
const {pagePicture, canvasPicture, previewPicture, differingPixels} = site;

const shared = site.useSite();

const SPHERE = ['--layout', 'sphere', '--labels', 'off'];

// Each case: the address, and the preview tool's arguments for A and for B, but the size,
// which is the page's.
const COMPARISONS = [
  {hash: 'compare=split&samples=1&b.roughness=0.8&b.color=0.2,0.5,0.9',
   a: [...SPHERE, '--samples', '1'],
   b: [...SPHERE, '--samples', '1', '--roughness', '0.8', '--color', '0.2,0.5,0.9']},
  {hash: 'compare=side&luminosity=0.5&b.view=filmic&b.exposure=1&b.lights=0.3,-0.5,0.8,1,1,1,2',
   a: [...SPHERE, '--samples', '4', '--luminosity', '0.5'],
   b: [...SPHERE, '--samples', '4', '--view', 'filmic', '--exposure', '1',
       '--light', 'distant:0.3,-0.5,0.8:1,1,1:2']},
  // The layout is shared: B's own is overruled by A's.
  {hash: 'compare=side&layout=cloth&samples=1&b.layout=sphere&b.specular=0',
   a: ['--layout', 'cloth', '--labels', 'off', '--samples', '1'],
   b: ['--layout', 'cloth', '--labels', 'off', '--samples', '1',
       '--specular', '0']},
];

test('A and B each equal the preview tool with their own settings', async (t) => {
  for (const c of COMPARISONS) {
    await t.test(`#${c.hash}`, async () => {
      const page = await site.openExplorer(shared, c.hash);
      const a = await pagePicture(page);
      const b = await canvasPicture(page, 'picture-b');
      await page.close();
      const size = ['--size', `${a.width}x${a.height}`];
      assert.equal(`${b.width}x${b.height}`, `${a.width}x${a.height}`, 'A and B differ in size');
      assert.equal(differingPixels(a, previewPicture([...c.a, ...size])), 0,
                   `A differs: ${c.a.join(' ')}`);
      assert.equal(differingPixels(b, previewPicture([...c.b, ...size])), 0,
                   `B differs: ${c.b.join(' ')}`);
    });
  }
});

test('B is edited apart from A, and the address brings both back', async () => {
  const page = await site.openExplorer(shared, 'samples=1');
  const alone = await pagePicture(page);
  await page.select('#compare', 'split');
  await page.click('#edit-b');
  await page.$eval('#roughness-number', (box) => {
    box.value = '0.9';
    box.dispatchEvent(new Event('change'));
  });
  const a = await pagePicture(page);
  const b = await canvasPicture(page, 'picture-b');
  assert.equal(differingPixels(a, alone), 0, 'editing B changed A');
  assert.ok(differingPixels(a, b) > 1000, 'B does not show its roughness');
  assert.equal(await page.$eval('#edit-b', (e) => e.getAttribute('aria-pressed')), 'true');
  // A's controls come back when A is edited again.
  await page.click('#edit-a');
  assert.equal(await page.$eval('#roughness-number', (e) => e.value), '0.3');

  await page.waitForFunction(() => location.hash.includes('b.roughness=0.9'));
  const hash = await page.evaluate(() => location.hash.slice(1));
  await page.close();
  assert.match(hash, /compare=split/);
  const reopened = await site.openExplorer(shared, hash);
  const a2 = await pagePicture(reopened);
  const b2 = await canvasPicture(reopened, 'picture-b');
  await reopened.close();
  assert.equal(differingPixels(a2, a), 0, 'the address gives another A');
  assert.equal(differingPixels(b2, b), 0, 'the address gives another B');
});

test('the plot overlays B, and can keep a fixed scale', async () => {
  const page = await site.openExplorer(shared, 'samples=1');
  // The plot's pixels as a digest, once they are what `wanted` asks of them (or after a few
  // seconds, when the assertion that follows fails): a failure then prints two short strings.
  const digest = () => page.$eval('#plot', async (c) => {
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const bytes = await crypto.subtle.digest('SHA-256', data);
    return Array.from(new Uint8Array(bytes), (b) => b.toString(16).padStart(2, '0')).join('');
  });
  const plot = async (wanted = () => true) => {
    let d = await digest();
    for (let i = 0; i < 50 && !wanted(d); ++i) {
      await new Promise((resolve) => setTimeout(resolve, 100));
      d = await digest();
    }
    return d;
  };
  const alone = await plot();
  await page.select('#compare', 'side');
  await page.click('#edit-b');
  await page.$eval('#roughness-number', (box) => {
    box.value = '0.05';
    box.dispatchEvent(new Event('change'));
  });
  const both = await plot((d) => d !== alone);
  assert.notEqual(both, alone, 'B\'s curves are not in the plot');
  // A fitted scale ends just above the highest curve; the fixed one at 1.
  await page.click('#plot-fixed');
  assert.notEqual(await plot((d) => d !== both), both, 'the fixed scale is the fitted one');
  await page.click('#plot-fixed');
  assert.equal(await plot((d) => d === both), both, 'the fitted scale did not come back');
  await page.select('#compare', 'off');
  assert.equal(await plot((d) => d === alone), alone, 'B\'s curves stay without B');
  await page.close();
});

test('side by side, a drag on B\'s picture moves B\'s light and leaves A\'s', async () => {
  const page = await site.openExplorer(shared, 'compare=side&samples=1');
  const lights = () => page.evaluate(() => window.korvanthisel.settings.lights);
  const before = await lights();
  await site.dragAcross(page, '#picture-b', [0.7, 0.3], 4);
  assert.equal(await page.$eval('#edit-b', (e) => e.getAttribute('aria-pressed')), 'true');
  const moved = await lights();
  assert.notDeepEqual(moved[0].direction, before[0].direction, 'B\'s key light stayed');
  await page.waitForFunction((old) => {
    const written = new URLSearchParams(location.hash.slice(1)).get('b.lights');
    return written !== null && written !== old;
  }, {}, before.map((l) => [...l.direction, ...l.color, l.intensity].join(',')).join(';'));
  const hash = await page.evaluate(() => location.hash.slice(1));
  await page.close();
  const p = new URLSearchParams(hash);
  assert.notEqual(p.get('b.lights'), p.get('lights'), 'A\'s lights moved with B\'s');
  assert.equal(p.get('lights').split(';')[0], before[0].direction.concat(
    before[0].color, [before[0].intensity]).join(','));
});
