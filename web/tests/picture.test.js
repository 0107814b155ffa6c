// The picture the page shows and saves: what it gives while it is still being shaded, at
// which size it is shaded, and what the page says when it cannot shade at all.
'use strict';

const {test} = require('node:test');
const assert = require('node:assert/strict');

const site = require('./site.js');
const {pagePicture, canvasPicture, previewPicture, differingPixels, savedPicture} = site;

const shared = site.useSite();

// The preview tool's arguments for the page's layouts at a given size.
const PREVIEW_LAYOUTS = {
  sphere: ['--layout', 'sphere', '--samples', '4', '--labels', 'off'],
  swatches: ['--layout', 'swatches', '--grid', '5x4', '--samples', '4'],
};

test('Save PNG at once gives the finished picture, not one being refined', async (t) => {
  for (const {hash, layout} of [{hash: 'layout=swatches', layout: 'swatches'},
                                {hash: '', layout: 'sphere'}]) {
    await t.test(`#${hash}`, async () => {
      const page = await site.openExplorer(shared, hash);
      // A new setting starts the picture over, and Save is pressed before it is done.
      await page.evaluate(() => {
        const settings = window.korvanthisel.settings;
        window.korvanthisel.settings = {...settings, diffuse: 0.9};
        window.korvanthisel.settings = settings;
      });
      const saved = await savedPicture(page, `korvanthisel-${layout}.png`);
      const finished = await pagePicture(page);
      await page.close();
      const expected = previewPicture([...PREVIEW_LAYOUTS[layout], '--size',
                                       `${finished.width}x${finished.height}`]);
      assert.equal(`${saved.width}x${saved.height}`, `${expected.width}x${expected.height}`);
      assert.equal(differingPixels(saved, expected), 0,
                   `the saved ${layout} picture differs from the finished one`);
    });
  }
});

// Keeps the page's picture at its quick pass: the requests the page sends its workers lose
// every later pass.
function quickPassOnly() {
  const Base = window.Worker;
  window.Worker = class extends Base {
    postMessage(message, ...rest) {
      if (message && message.type === 'render') {
        message = {...message, passes: message.passes.slice(0, 1)};
      }
      super.postMessage(message, ...rest);
    }
  };
}

// The share of pixels that are the background in one picture and not in the other, leaving
// out those within `margin` pixels of a pixel that agrees (the quick pass's blocky edges).
function layoutDifference(a, b, background, margin) {
  const isBackground = (p, i) => p.rgb[i * 3] === background[0] &&
    p.rgb[i * 3 + 1] === background[1] && p.rgb[i * 3 + 2] === background[2];
  let differ = 0;
  for (let y = 0; y < a.height; ++y) {
    for (let x = 0; x < a.width; ++x) {
      const want = isBackground(a, y * a.width + x);
      if (isBackground(b, y * a.width + x) === want) {
        continue;
      }
      let near = false;
      for (let dy = -margin; dy <= margin && !near; ++dy) {
        for (let dx = -margin; dx <= margin && !near; ++dx) {
          const u = x + dx;
          const v = y + dy;
          near = u >= 0 && v >= 0 && u < a.width && v < a.height &&
            isBackground(b, v * a.width + u) === want;
        }
      }
      differ += near ? 0 : 1;
    }
  }
  return differ / (a.width * a.height);
}

test('the quick pass has the final layout, labels included', async (t) => {
  for (const hash of ['layout=swatches', 'layout=sphere', 'layout=cloth']) {
    await t.test(`#${hash}`, async () => {
      const finalPage = await site.openExplorer(shared, hash);
      const final = await pagePicture(finalPage);
      await finalPage.close();

      const page = await shared.browser.newPage();
      await page.setViewport({width: 1280, height: 1000});
      await page.evaluateOnNewDocument(quickPassOnly);
      await page.goto(`${shared.url}#${hash}`);
      // With the quick pass alone asked for, the picture is complete once every strip of it is.
      await page.evaluate(() => window.korvanthisel.ready.then(() => window.korvanthisel.idle()));
      const quick = await canvasPicture(page);
      await page.close();
      assert.equal(`${quick.width}x${quick.height}`, `${final.width}x${final.height}`);
      // Everything but the shading's own blocks sits where the finished picture has it.
      const share = layoutDifference(final, quick, [41, 41, 46], 6);
      t.diagnostic(`${hash}: ${(share * 100).toFixed(2)} % of pixels out of place`);
      assert.ok(share < 0.001, `${(share * 100).toFixed(2)} % of the pixels are out of place`);
    });
  }
});

// Windows the page is shown in, and the layout shown.
const WINDOWS = [
  {width: 1280, height: 800, deviceScaleFactor: 1, hash: ''},
  {width: 1280, height: 800, deviceScaleFactor: 2, hash: 'layout=swatches'},
  {width: 390, height: 844, deviceScaleFactor: 3, hash: 'layout=cloth&samples=1'},
  {width: 390, height: 844, deviceScaleFactor: 2, hash: '', compare: true},
];

test('the picture is shaded at the size shown, in device pixels', async (t) => {
  for (const window_ of WINDOWS) {
    const {hash, compare, ...viewport} = window_;
    await t.test(`${viewport.width}x${viewport.height} at ${viewport.deviceScaleFactor} ` +
                 `device pixels a CSS pixel, #${hash}`, async () => {
      const page = await site.openExplorer(shared, hash, viewport);
      const picture = await pagePicture(page);
      const shownWidth = await page.$eval('#picture', (c) => c.getBoundingClientRect().width);
      const layout = (await page.evaluate(() => window.korvanthisel.settings)).layout;
      await page.close();
      const width = Math.round(shownWidth * viewport.deviceScaleFactor);
      const height = Math.round(width / (layout === 'swatches' ? 5 / 4 : 1));
      assert.equal(`${picture.width}x${picture.height}`, `${width}x${height}`);
      if (compare) {
        const expected = previewPicture([...PREVIEW_LAYOUTS.sphere, '--size', `${width}x${height}`]);
        assert.equal(differingPixels(picture, expected), 0, 'pixels differ from the preview tool');
      }
    });
  }
});

test('a window made narrower shades the picture again at its new size', async () => {
  const page = await site.openExplorer(shared, 'samples=1');
  const wide = await pagePicture(page);
  await page.setViewport({width: 390, height: 844});
  await page.waitForFunction((old) => document.getElementById('picture').width !== old, {},
                             wide.width);
  const narrow = await pagePicture(page);
  const shownWidth = await page.$eval('#picture', (c) => c.getBoundingClientRect().width);
  await page.close();
  assert.equal(narrow.width, Math.round(shownWidth));
  const expected = previewPicture(['--layout', 'sphere', '--samples', '1', '--labels', 'off',
                                   '--size', `${narrow.width}x${narrow.height}`]);
  assert.equal(differingPixels(narrow, expected), 0, 'pixels differ from the preview tool');
});
