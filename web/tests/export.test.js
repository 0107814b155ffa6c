// Export: Save PNG at a chosen size, and the preview tool's command line that renders the
// very picture the page saves.
'use strict';

const {test} = require('node:test');
const assert = require('node:assert/strict');

const site = require('./site.js');
const {previewPicture, differingPixels, savedPicture} = site;

const shared = site.useSite();

// The page's command line as the preview tool's arguments, without the program and --output,
// which previewPicture gives.
function commandArguments(command) {
  const words = command.split(' ');
  assert.equal(words[0], 'korvanthisel-preview');
  const output = words.indexOf('--output');
  assert.ok(output > 0, `no --output in ${command}`);
  words.splice(output, 2);
  return words.slice(1);
}

async function setSaveSize(page, value) {
  await page.$eval('#save-size', (box, v) => {
    box.value = v;
    box.dispatchEvent(new Event('change'));
  }, value);
}

// Each case: the address, the size asked for (empty: as shown) and the size that must come.
const EXPORTS = [
  {hash: '', size: '96', expect: '96x96'},
  {hash: 'layout=swatches&samples=1', size: '200', expect: '200x160'},
  {hash: 'layout=cloth&view=filmic&exposure=1.5&roughness=0.123456789&color=0.1,0.7,0.3' +
         '&lights=0.31,-0.57,0.8,1,0.5,0.25,2.5;-1,0.2,0.1,0.3,0.3,1,0.7', size: '77',
   expect: '77x77'},
  {hash: 'lights=none&view=srgb&background=0.5,0.25,0.75&samples=16', size: '40',
   expect: '40x40'},
  {hash: 'samples=1&luminosity=0.3&specular=3', size: '', expect: '640x640'},
];

test('the saved picture and the copied command line give the same pixels', async (t) => {
  for (const c of EXPORTS) {
    await t.test(`#${c.hash} at ${c.size || 'the size shown'}`, async () => {
      const page = await site.openExplorer(shared, c.hash);
      await setSaveSize(page, c.size);
      const layout = await page.evaluate(() => window.korvanthisel.settings.layout);
      const saved = await savedPicture(page, `korvanthisel-${layout}.png`);
      const command = await page.$eval('#command', (e) => e.value);
      await page.close();
      assert.equal(`${saved.width}x${saved.height}`, c.expect);
      const rendered = previewPicture(commandArguments(command));
      assert.equal(`${rendered.width}x${rendered.height}`, c.expect, command);
      assert.equal(differingPixels(saved, rendered), 0, `the tool's picture differs: ${command}`);
    });
  }
});

test('the save size is held to 4096 pixels at most and 8 at least a side', async (t) => {
  const page = await site.openExplorer(shared, 'layout=swatches');
  for (const [asked, box, size] of [['5000', '4096', '4096x3277'], ['1', '10', '10x8'],
                                    ['250.4', '250', '250x200']]) {
    await t.test(`${asked} px`, async () => {
      await setSaveSize(page, asked);
      assert.equal(await page.$eval('#save-size', (e) => e.value), box);
      assert.match(await page.$eval('#command', (e) => e.value), new RegExp(`--size ${size} `));
    });
  }
  await page.close();
});

test('editing B, Save PNG and the command line give B\'s picture', async (t) => {
  for (const size of ['', '120']) {
    await t.test(`at ${size || 'the size shown'}`, async () => {
      const page = await site.openExplorer(
        shared, 'compare=side&samples=1&b.roughness=0.7&b.view=srgb&b.lights=0.2,-0.4,0.9,1,1,1,1.5');
      await page.click('#edit-b');
      await setSaveSize(page, size);
      const saved = await savedPicture(page, 'korvanthisel-sphere.png');
      const b = await site.canvasPicture(page, 'picture-b');
      const command = await page.$eval('#command', (e) => e.value);
      await page.close();
      assert.match(command, /--view srgb/);
      if (!size) {
        assert.equal(differingPixels(saved, b), 0, 'the saved picture is not B\'s as shown');
      }
      assert.equal(differingPixels(saved, previewPicture(commandArguments(command))), 0,
                   `the tool's picture differs: ${command}`);
    });
  }
});
