// The picture the page shows and saves: what it gives while it is still being shaded, at
// which size it is shaded, and what the page says when it cannot shade at all.
'use strict';

const {test} = require('node:test');
const assert = require('node:assert/strict');

const site = require('./site.js');
const {pagePicture, previewPicture, differingPixels, savedPicture} = site;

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
